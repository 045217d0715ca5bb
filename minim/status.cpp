// MINIM.STA: the protocol of one minimisation, and the report of each iteration (protocol
// lines, the three screen lines, the coordinates into the molecule, the key poll).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "minim/minim.h"
#include "pclib/ff/ff.h"
#include "pclib/error/error.h"
#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "platform/dos/dos.h"

MinimStatus minim_status = {nullptr, 0};
MinimLastPoint minim_last_point;

namespace {

constexpr int kMsgColumn = 5;
constexpr int kTextChars = 162;

// A write that did not go through: the file is closed there and the error kept.
void write_failed()
{
    minim_status.write_error = errno ? errno : EIO;
    fclose(minim_status.file);
    minim_status.file = nullptr;
}

void put(const char* text)
{
    if (minim_status.file && fputs(text, minim_status.file) == EOF)
        write_failed();
}

// Sends what was written to the file, so it can be followed during the run.
void flush()
{
    if (minim_status.file && fflush(minim_status.file) != 0)
        write_failed();
}

}  // namespace

void minim_date_text(int32_t when, char out[32])
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t t = when;
    struct tm tm_local;
    if (!localtime_r(&t, &tm_local)) {
        snprintf(out, 32, "??? ??? 00 00:00:00 0000\n");
        return;
    }
    snprintf(out, 32, "%s %s %02d %02d:%02d:%02d %04d\n", days[tm_local.tm_wday % 7],
             months[tm_local.tm_mon % 12], tm_local.tm_mday, tm_local.tm_hour, tm_local.tm_min,
             tm_local.tm_sec, (tm_local.tm_year + 1900) % 10000);
}

int16_t minim_status_open(const char* mol_name, int16_t atoms, int16_t bonds)
{
    minim_status.write_error = 0;
    minim_status.file = dos::create_file(kStatusFile);
    if (!minim_status.file) {
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileOpen, "MINIM_STATUS_OPEN");
        return 0;
    }
    minim_status.start = int32_t(time(nullptr));
    char date[32], line[kTextChars + 64];
    minim_date_text(minim_status.start, date);
    put("\nQUORVEN MINIMIZATION");
    snprintf(line, sizeof line, "\n\nDate: %s", date);
    put(line);
    snprintf(line, sizeof line, "\nMolecule: %.*s\n  Number of Atoms: %d\n  Number of bonds: %d",
             kTextChars, mol_name, atoms, bonds);
    put(line);
    put("\n\n    ************************************************\n");
    flush();
    return 1;
}

void minim_status_close(MinimEnd how, const char* why)
{
    if (!minim_status.file)
        return;
    int32_t end = int32_t(time(nullptr));
    char date[32], line[kTextChars];
    minim_date_text(end, date);
    if (how == MinimEnd::kComplete) {
        put("\n\n    **********  Minimization Complete ************");
    } else if (how == MinimEnd::kStopped) {
        put("\n\n    ****** Minimization Terminated Before Complete ******");
    } else {
        snprintf(line, sizeof line, "\n\n    ****** Minimization Failed%s%.100s ******",
                 why ? ": " : "", why ? why : "");
        put(line);
    }
    snprintf(line, sizeof line, "\n\nMinimization Ended: %s", date);
    put(line);
    snprintf(line, sizeof line, "Length of Run: %d seconds", int(end - minim_status.start));
    put(line);
    minim_status_shut();
}

void minim_status_shut()
{
    if (minim_status.file && fclose(minim_status.file) != 0)
        minim_status.write_error = errno ? errno : EIO;
    minim_status.file = nullptr;
}

int16_t minim_report(int16_t n, const float* x, void* data, double f, const float* g, double gg,
                     int16_t iter, int16_t k)
{
    (void)g;
    const ForceFieldData* s = static_cast<const ForceFieldData*>(data);
    const float* te = far_array(s->term_energy, kTermClasses);
    const float zero[kTermClasses] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (!te)
        te = zero;
    int it = iter + k;
    double measure = s->n_atoms > 0 ? gg / s->n_atoms : gg;
    char line[kTextChars], text[kTextChars + 8];

    // 1. The protocol lines, flushed so the file can be followed during the run.
    snprintf(line, sizeof line, "Iteration %d  Total Energy %.1f  Gradient %.2g  ", it, f, measure);
    put(line);
    snprintf(line, sizeof line, "Bond %.1f  Angle %.1f  Torsion %.1f  Oop %.1f  Vdw %.1f    ",
             double(te[0]), double(te[1]), double(te[2]), double(te[3]), double(te[4]));
    snprintf(text, sizeof text, "\n%s\n\n", line);
    put(text);
    flush();

    // 2. The three screen lines.
    UTL_MSG_CLEAR(0);
    snprintf(line, sizeof line, "Iteration %d  Energy %.1g  Gradient %.2g", it, f, measure);
    host_show_text(kMsgColumn, 23, line);
    snprintf(line, sizeof line, "  Bond %.1g  Angle %.1g  Torsion %.1g", double(te[0]),
             double(te[1]), double(te[2]));
    host_show_text(kMsgColumn, 16, line);
    snprintf(line, sizeof line, "  Oop %.1g  Vdw %.1g", double(te[3]), double(te[4]));
    host_show_text(kMsgColumn, 9, line);

    // 3. The coordinates into the molecule and its picture, then a redraw.
    minim_last_point.x.assign(x, x + std::max<int>(n, 0));
    minim_last_point.iteration = it;
    ff_store_coords(s, x);
    host_redraw();

    // 4. Any key but the first byte of an extended key stops the run.
    int c = dos::console_poll();
    if (c > 0) {
        minim_status_close(MinimEnd::kStopped);
        return 0;
    }
    return 1;
}
