/*
 * Gives beforeTests an empty body, so this hook sets nothing up.
 */
#include "support/TestProgramSetup.h"

void TestProgramSetup::beforeTests()
{
}
