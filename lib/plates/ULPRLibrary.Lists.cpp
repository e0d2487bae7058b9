#include "lib/plates/ULPRLibrary.Lists.h"
