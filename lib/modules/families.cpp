// The families' one registration call: every table of the core that a family fills gets its
// rows here. LibInit calls it, so every program that starts the library has them, whether it
// loads the shared library or links the code (a static initialiser in the static library
// would be dropped from programs that never reference its object file).
#include "core/export_frame.h"
#include "core/module_map.h"
#include "core/module_types.h"
#include "core/presets.h"
#include "core/startup.h"
#include "core/support_dumps.h"
#include "modules/agx/agx_worker.h"
#include "modules/bpx/bpx_worker.h"
#include "modules/ckgx/ckgx_worker.h"
#include "modules/kgd/kgd_worker.h"
#include "modules/kyr_dov/kyr_dov_worker.h"
#include "modules/pfx/pfx_worker.h"
#include "modules/sc_pair.h"
#include "modules/slv/slv_worker.h"
#include "modules/tbx/tbx_worker.h"

namespace {

void Dump(const Family& f, support::ModuleDump dump) {
    support::RegisterModuleDump(f.type, dump);
    support::RegisterModuleDump(f.otherType, dump);
}

}  // namespace

void RegisterFamilies() {
    map::SetControllerCalibrationLoader(kgd::LoadCalibrationForMap);
    preset::SetReplayHooks(modtype::kCkgx, {ckgx::ReadStatusOf, ckgx::DoI2CCmds});
    sc_pair::SetSelectorLoader(bpx::LoadedForPump);

    Dump(family::KGD, kgd::AppendSupportDump);
    support::RegisterModuleDump(modtype::kKgt, kgd::AppendSupportDump);  // the tester shows the voltages
    Dump(family::PFX, pfx::AppendSupportDump);
    Dump(family::BPX, bpx::AppendSupportDump);
    Dump(family::AGX, agx::AppendSupportDump);
    support::RegisterPumpReaders({agx::ReadSupportIdentity, agx::AppendOperatingTime});
    Dump(family::CKGX, ckgx::AppendSupportDump);
    Dump(family::TBX, tbx::AppendSupportDump);
    Dump(family::KYR_DOV, kyr_dov::AppendSupportDump);
    Dump(family::SLV, slv::AppendSupportDump);
}
