#include "Z_Consts.h"
void Z_Consts_Initialize() {}
void Z_Consts_Finalize() {}
