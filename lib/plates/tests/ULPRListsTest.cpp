#include <gtest/gtest.h>

#include "lib/plates/ULPRLibrary.Lists.h"
