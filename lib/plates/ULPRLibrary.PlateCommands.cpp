#include "lib/plates/ULPRLibrary.PlateCommands.h"

namespace sentrova::plates {

void RegisterLPRPlateCommandClasses() {}

}  // namespace sentrova::plates
