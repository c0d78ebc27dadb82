// Z_Consts.h - placeholder, filled in below.
#pragma once
void Z_Consts_Initialize();
void Z_Consts_Finalize();
