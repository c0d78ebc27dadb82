// Zorbels5.cpp - the kernel package: start-up and shut-down of its units.
#include "Zorbels5.h"

#include "Z_Base.h"
#include "Z_Cache.h"
#include "Z_Consts.h"
#include "Z_Database.h"
#include "Z_Debug.h"
#include "Z_DsgnIntf.h"
#include "Z_System.h"
#include "Z_Transaction.h"
#include "Z_Utils.h"
#include "Z_UtilsDate.h"
#include "Z_UtilsSQL.h"
#include "Zorbels3_TLB.h"
#include "Zorbels_Impl.h"

// Starts the kernel's units in dependency order, each unit before the ones that use it, ending
// with the automation objects.
void Zorbels5_InitializeUnits() {
    Z_Consts_Initialize();
    Z_UtilsDate_Initialize();
    Z_Debug_Initialize();
    Z_Utils_Initialize();
    Z_Transaction_Initialize();
    Z_DsgnIntf_Initialize();
    Z_System_Initialize();
    Z_Cache_Initialize();
    Z_Base_Initialize();
    Z_UtilsSQL_Initialize();
    Z_Database_Initialize();
    Zorbels3_TLB_Initialize();
    Zorbels_Impl_Initialize();
}

// Runs the finalizations in exactly the reverse order of Zorbels5_InitializeUnits, so a unit is
// still up while the units started after it shut down.
void Zorbels5_FinalizeUnits() {
    Zorbels_Impl_Finalize();
    Zorbels3_TLB_Finalize();
    Z_Database_Finalize();
    Z_UtilsSQL_Finalize();
    Z_Base_Finalize();
    Z_Cache_Finalize();
    Z_System_Finalize();
    Z_DsgnIntf_Finalize();
    Z_Transaction_Finalize();
    Z_Utils_Finalize();
    Z_Debug_Finalize();
    Z_UtilsDate_Finalize();
    Z_Consts_Finalize();
}

namespace {
// Loading the shared library initializes the package; unloading finalizes it.
struct PackageLifetime {
    // The constructor and destructor of the single static instance tie the package's start-up and
    // shut-down to the library's static initialization and teardown.
    PackageLifetime() { Zorbels5_InitializeUnits(); }
    ~PackageLifetime() { Zorbels5_FinalizeUnits(); }
    // Copying is deleted so no second instance can run the finalizations twice.
    PackageLifetime(const PackageLifetime&) = delete;
    PackageLifetime& operator=(const PackageLifetime&) = delete;
};
const PackageLifetime ThePackage;
}  // namespace
