// The temperature and bias module's lines of the support request.
#include "tbx_worker.h"

#include "core/support_dumps.h"

namespace tbx {

namespace {

using namespace support;

int AppendTemperatureBias(Text& t, int dev, int m) {
    int16_t temperature = 0, bias = 0;
    GetTemperature(dev, m, &temperature);
    GetBiasVoltage(dev, m, &bias);
    return t.Format("    Thermal Adjust: %4.1f" CP1252_DEG "C  = %5.1f" CP1252_DEG "F%s    Voltage Bias:   %d" CP1252_PERMILLE "%s", temperature * 0.1,
                    temperature * 0.18 + 32, t.eol(), int(bias), t.eol());
}

}  // namespace

int AppendSupportDump(support::Text& t, int dev, int m, int, uint8_t, bool) { return AppendTemperatureBias(t, dev, m); }

}  // namespace tbx
