#include "Z_Debug.h"
void Z_Debug_Initialize() {}
void Z_Debug_Finalize() {}
