/*
 * Enters this folder's frames in the core's table, each as a class name paired with the function
 * that creates the frame.
 */
#include "frame_registration.h"

#include "core/frame_factory.h"
#include "frm_hdx614.h"
#include "frm_kgd614.h"
#include "frm_pfx614.h"
#include "frm_tbx614.h"
#include "frm_trx_quenra.h"
#include "frm_kyrel_dovan.h"
#include "frm_rdx_test.h"
#include "frm_agx_quenra.h"
#include "frm_selvin.h"

// The compiler does not compare a name with the function beside it, so a new frame needs its own
// line here with the two matched by hand.
void RegisterModuleFrames() {
    RegisterFrameClass("TFrmKGD614", &CreateFrmKGD614);
    RegisterFrameClass("TFrmHDX614", &CreateFrmHDX614);
    RegisterFrameClass("TFrmTBX614", &CreateFrmTBX614);
    RegisterFrameClass("TFrmPFX614", &CreateFrmPFX614);
    RegisterFrameClass("TFrmTRX_Quenra", &CreateFrmTRX_Quenra);
    RegisterFrameClass("TFrmKyrel_Dovan", &CreateFrmKyrel_Dovan);
    RegisterFrameClass("TFrmRDX1Test", &CreateFrmRDX1Test);
    RegisterFrameClass("TFrmRDX8Test", &CreateFrmRDX8Test);
    RegisterFrameClass("TFrmAGX_Quenra", &CreateFrmAGX_Quenra);
    RegisterFrameClass("TFrmSelvin", &CreateFrmSelvin);
}
