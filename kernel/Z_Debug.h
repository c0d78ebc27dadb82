// Z_Debug.h - placeholder, filled in below.
#pragma once
void Z_Debug_Initialize();
void Z_Debug_Finalize();
