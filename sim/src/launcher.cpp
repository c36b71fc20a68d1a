// orvex2-sim: runs a command against simulated Orvex II devices (umockdev test bed), or lists
// the simulated devices.
#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include "orvex2_settings.h"

#include <glib-unix.h>
#include <glib.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Handed to the child, so that it sees what preparePreload() sets.
extern char** environ;

namespace {

// Used as a printf format: the last line takes the vendor and product id, and a literal percent
// sign would have to be doubled.
const char kUsage[] =
    "Usage: orvex2-sim [OPTIONS] [-- COMMAND [ARGS...]]\n"
    "\n"
    "Simulates Orvex II devices behind the real libusb (a umockdev test bed) and runs COMMAND\n"
    "inside it; the exit code is the command's. Without --device the built-in demo device is used.\n"
    "\n"
    "  --device FILE.json   a device description (may be given several times)\n"
    "  --device demo        the built-in demo device: controller, two laser-head drivers with heads\n"
    "  --device full        the built-in device with one module of every family in a large frame\n"
    "  --devices N          N devices made from the one description (serials numbered on)\n"
    "  --list               print the simulated devices and their module maps\n"
    "  --restart-window MS  how long a firmware restart keeps the devices silent\n"
    "  --unplug-after MS    unplug every device MS after COMMAND started (transfers under way\n"
    "                       end with \"no device\")\n"
    "  --log                print every device's transfer log to stderr when COMMAND ends\n"
    "  --help               this text\n"
    "\n"
    "Example: orvex2-sim -- lsusb -v -d %04x:%04x\n";

// Times start at -1 because 0 is a valid value for both. A command index of 0 can mean none, since
// argv[0] is the program itself.
struct Options {
    std::vector<std::string> files;
    int devices = 0;
    bool list = false;
    bool log = false;
    long restartWindowMs = -1;
    long unplugAfterMs = -1;
    int command = 0;  // index of COMMAND in argv, 0 when none
};

// Serial of the n-th copy: its trailing number counted on (OX2-0001, OX2-0002, ...).
std::string numbered(const std::string& serial, int n) {
    size_t digits = serial.size();
    while (digits > 0 && serial[digits - 1] >= '0' && serial[digits - 1] <= '9') --digits;
    const std::string tail = serial.substr(digits);
    // Without trailing digits the number is appended: "ABC" and 1 give "ABC1".
    if (tail.empty()) return (serial + std::to_string(n)).substr(0, 12);
    std::string number = std::to_string(std::stoul(tail) + static_cast<unsigned long>(n));
    // Leading zeros keep the width, so "0099" becomes "0100"; "99" grows to "100".
    if (number.size() < tail.size()) number.insert(0, tail.size() - number.size(), '0');
    return (serial.substr(0, digits) + number).substr(0, 12);
}

// The bit must be 0 to 7. Bits 6 and 7 are the 0x40 and 0x80 that list() tests.
const char* constraintName(int bit) {
    static const char* const kNames[8] = {"ObjectNotEssential", "ObjectMayDiffer", "DaughterNotEssential",
                                          "DaughterMayDiffer",  "IsSecurity",      "HasUpTimeCounter",
                                          "IsDaughter",         "IsBackplane"};
    return kNames[bit];
}

void list(const std::vector<std::unique_ptr<sim::Device>>& devices) {
    for (size_t i = 0; i < devices.size(); ++i) {
        const sim::Device& d = *devices[i];
        const auto& desc = d.description();
        // The high byte of the version is the major number, the low byte prints as two decimal
        // digits: 0x0105 shows as 1.05.
        std::printf("device %zu: %s %s, serial %s, firmware %d.%02d.%u, %s frame, USB %04x:%04x\n", i,
                    desc.manufacturer.c_str(), desc.product.c_str(), desc.serial.c_str(), desc.firmwareVersion >> 8,
                    desc.firmwareVersion & 0xFF, desc.firmwareBuild, desc.frame == 'S' ? "small" : "large",
                    ORVEX2_VENDOR_ID, ORVEX2_PRODUCT_ID);
        std::printf("  %-4s %-5s %-9s %-5s %-13s %s\n", "map", "slot", "path", "type", "serial", "constraints");
        const auto map = d.moduleMap();
        for (size_t k = 0; k < map.size(); ++k) {
            const auto& e = map[k];
            const bool backplane = e.constraints & 0x80;
            const int slot = sim::slotOfPath(e.path);
            // A backplane has no slot of its own and is looked up as -1. Where no site is found,
            // the type prints as "?".
            const sim::ModuleSite* site = d.siteOf(backplane ? -1 : slot, !(e.constraints & 0x40));
            std::string names;
            // Names run from the highest bit down, so 0xC0 reads "IsBackplane IsDaughter".
            for (int bit = 7; bit >= 0; --bit)
                if (e.constraints & (1 << bit)) names += std::string(" ") + constraintName(bit);
            // The temporary strings live until the whole printf call is done, so their c_str()
            // pointers stay valid.
            std::printf("  %-4zu %-5s %-9s %-5s %-13s 0x%02X%s\n", k, backplane ? "-" : std::to_string(slot).c_str(),
                        sim::formatPath(e.path).c_str(), site ? site->plugin.type.c_str() : "?", e.serial.c_str(),
                        e.constraints, names.c_str());
        }
    }
}

// False means a message has already been printed, and main() just returns 2.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop index on, so the value is not taken for the next option.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvex2-sim: %s needs a value\n", a.c_str());
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--") {
            // Whatever follows belongs to the command, even words like --list. A trailing "--"
            // leaves the command unset.
            if (i + 1 < argc) o.command = i + 1;
            return true;
        } else if (a == "--help" || a == "-h") {
            std::printf(kUsage, ORVEX2_VENDOR_ID, ORVEX2_PRODUCT_ID);
            std::exit(0);
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--log") {
            o.log = true;
        } else if (a == "--device") {
            const char* v = value();
            if (!v) return false;
            o.files.push_back(v);
        } else if (a == "--devices" || a == "--restart-window" || a == "--unplug-after") {
            const char* v = value();
            if (!v) return false;
            char* end = nullptr;
            const long n = std::strtol(v, &end, 10);
            const bool devices = a == "--devices";
            // Refuses empty text and trailing characters such as "5x". Numbers too big for a long
            // come back from strtol as its limits and fail the range check.
            if (*v == '\0' || *end != '\0' || n < (devices ? 1 : 0) || n > (devices ? 8 : 600000)) {
                std::fprintf(stderr, "orvex2-sim: %s takes %s, not \"%s\"\n", a.c_str(),
                             devices ? "1 to 8" : "0 to 600000 ms", v);
                return false;
            }
            if (devices)
                o.devices = static_cast<int>(n);
            else if (a == "--restart-window")
                o.restartWindowMs = n;
            else
                o.unplugAfterMs = n;
        } else {
            std::fprintf(stderr, "orvex2-sim: unknown option \"%s\" (see --help)\n", a.c_str());
            return false;
        }
    }
    return true;
}

// The child finds libusb's device nodes through the preload; an existing preload (the
// sanitizer runtime) stays first.
void preparePreload() {
    const char* kPreload = "libumockdev-preload.so.0";
    // The dynamic linker reads this variable when a program starts, so it must be set before the
    // spawn and does not affect the launcher itself.
    const char* old = std::getenv("LD_PRELOAD");
    if (!old || !*old)
        setenv("LD_PRELOAD", kPreload, 1);
    else if (!std::strstr(old, "libumockdev-preload"))
        setenv("LD_PRELOAD", (std::string(old) + ":" + kPreload).c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The runtime may otherwise stop the child because it is not first in the preload order.
    // Nothing is added when ASAN_OPTIONS is unset or empty.
    if (asan && *asan && !std::strstr(asan, "verify_asan_link_order"))
        setenv("ASAN_OPTIONS", (std::string(asan) + ":verify_asan_link_order=0").c_str(), 1);
}

// Shared between main() and the GLib callbacks, which get its address. It lives on main()'s stack,
// so the signal sources must be removed before it goes out of scope.
struct Child {
    GMainLoop* loop;
    GPid pid;
    int status = 0;
};

void childEnded(GPid, gint status, gpointer data) {
    auto* c = static_cast<Child*>(data);
    // This is the raw wait status; main() decodes it after the loop has ended.
    c->status = status;
    g_main_loop_quit(c->loop);
}

gboolean forwardSignal(gpointer data, int signal) {
    // The launcher does not stop on the signal itself; it waits until the child ends and then
    // reports its status.
    kill(static_cast<Child*>(data)->pid, signal);
    return G_SOURCE_CONTINUE;
}
// The devices leave while the command runs (--unplug-after).
struct Unplug {
    sim::UmockdevBed* bed;
    // 0 means that no timer is pending.
    guint source = 0;
};

gboolean unplugAll(gpointer data) {
    auto* u = static_cast<Unplug*>(data);
    for (size_t i = 0; i < u->bed->size(); ++i) u->bed->unplug(i);
    // Returning G_SOURCE_REMOVE destroys the timer, so the id is cleared to keep main() from
    // removing it again.
    u->source = 0;
    return G_SOURCE_REMOVE;
}

// GLib does not tell a callback which signal arrived, so each signal has its own wrapper.
gboolean forwardInterrupt(gpointer data) { return forwardSignal(data, SIGINT); }
gboolean forwardTerminate(gpointer data) { return forwardSignal(data, SIGTERM); }

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return 2;
    // Both may be given: the list is printed first, then the command runs.
    if (!o.command && !o.list) {
        std::fprintf(stderr, "orvex2-sim: nothing to do: give --list or -- COMMAND (see --help)\n");
        return 2;
    }

    std::vector<sim::DeviceDescription> descriptions;
    try {
        for (const auto& f : o.files) {
            // Built-in names are tried before the text is taken as a file name.
            auto builtIn = sim::DeviceDescription::builtIn(f);
            descriptions.push_back(builtIn ? *builtIn : sim::DeviceDescription::fromFile(f));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvex2-sim: %s\n", e.what());
        return 2;
    }
    if (descriptions.empty()) descriptions.push_back(sim::DeviceDescription::demo());
    if (o.devices > 0) {
        if (descriptions.size() != 1) {
            std::fprintf(stderr, "orvex2-sim: --devices takes one description to copy\n");
            return 2;
        }
        // The original counts as the first copy, so --devices 3 adds two, numbered 1 and 2 up from
        // its serial.
        for (int n = 1; n < o.devices; ++n) {
            descriptions.push_back(descriptions[0]);
            descriptions.back().serial = numbered(descriptions[0].serial, n);
        }
    }
    // The option check limits --devices alone; this one also covers --device given many times.
    if (descriptions.size() > 8) {
        std::fprintf(stderr, "orvex2-sim: at most 8 devices\n");
        return 2;
    }

    // Declared outside the block that holds the test bed, so the logs can still be read once the
    // bed is gone.
    std::vector<std::unique_ptr<sim::Device>> devices;
    try {
        for (auto& d : descriptions) {
            // A negative value means the option was not given, and the description keeps its own
            // window.
            if (o.restartWindowMs >= 0) d.restartWindow = std::chrono::milliseconds(o.restartWindowMs);
            devices.push_back(std::make_unique<sim::Device>(d));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvex2-sim: %s\n", e.what());
        return 2;
    }
    if (o.list) {
        list(devices);
        // The child writes to the same standard output; without the flush its text could come
        // before the list.
        std::fflush(stdout);
    }
    if (!o.command) return 0;

    int exitCode = 0;
    {
        std::unique_ptr<sim::UmockdevBed> bed;
        try {
            bed = std::make_unique<sim::UmockdevBed>();
            for (auto& d : devices) bed->add(*d);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orvex2-sim: %s\n", e.what());
            return 2;
        }
        // Has to precede the spawn, which passes the environment on as it is then.
        preparePreload();
        Child child{g_main_loop_new(nullptr, FALSE), 0};
        // argv ends with a null pointer, so its tail from the command on is a complete argument
        // list. The program is searched for in PATH.
        if (posix_spawnp(&child.pid, argv[o.command], nullptr, nullptr, argv + o.command, environ) != 0) {
            std::fprintf(stderr, "orvex2-sim: cannot start %s: %s\n", argv[o.command], std::strerror(errno));
            g_main_loop_unref(child.loop);
            return 127;
        }
        g_child_watch_add(child.pid, childEnded, &child);
        Unplug unplug{bed.get()};
        if (o.unplugAfterMs >= 0) unplug.source = g_timeout_add(guint(o.unplugAfterMs), unplugAll, &unplug);
        const guint sigint = g_unix_signal_add(SIGINT, forwardInterrupt, &child);
        const guint sigterm = g_unix_signal_add(SIGTERM, forwardTerminate, &child);
        // Runs until childEnded() quits it.
        g_main_loop_run(child.loop);
        // The timer is still pending if the command ended before the devices were to leave.
        if (unplug.source) g_source_remove(unplug.source);
        g_source_remove(sigint);
        g_source_remove(sigterm);
        g_main_loop_unref(child.loop);
        // Death by a signal follows the shell convention: SIGTERM, number 15, gives 143.
        exitCode = WIFEXITED(child.status) ? WEXITSTATUS(child.status) : 128 + WTERMSIG(child.status);
    }
    if (o.log)
        for (size_t i = 0; i < devices.size(); ++i)
            std::fprintf(stderr, "transfers of device %zu:\n%s", i, sim::describe(devices[i]->log().all()).c_str());
    return exitCode;
}
