// The error trace: recording, levels and their limits, trace names and their limits,
// misuse of UTL_ERROR_ADD_TRACE, clearing, contexts, and the name and message lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pclib/error/error.h"

namespace {

// The trace is one state shared by the whole program, so each test resets it first; otherwise
// failures, contexts or a mode left by an earlier test would shift the levels and counts checked
// here.
class Trace : public ::testing::Test {
protected:
    void SetUp() override { utl_error_reset(); }
};

// This is a reference to the live state, not a copy: values read through it change with the next
// UTL_ERROR call. A comparison of before and after needs snapshot().
const ErrorTrace& st() { return *utl_error_state(); }

// The names of all frames lie in one list, and a frame marks its share with first_trace and
// trace_count. Slots from count onwards are not part of the trace and are not read.
std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (int i = 0; i < st().count; i++)
        out.push_back(st().names[i]);
    return out;
}

struct Current {
    int16_t lib, fac, sev, code;
};
// The fields start uninitialised and are filled through the pointers, so the tests call this only
// while a failure is pending.
Current get()
{
    Current c;
    UTL_ERROR_GET(&c.lib, &c.fac, &c.sev, &c.code);
    return c;
}

// The state after a clear outside any context: back at level 0 with an empty list of names. Inside
// a context a clear stops at the context's own level, so this check does not fit there.
void expect_clear_start()
{
    EXPECT_EQ(st().level, 0);
    EXPECT_EQ(st().count, 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    const ErrorFrame& f = st().frames[0];
    EXPECT_EQ(f.severity, kSevNone);
    EXPECT_EQ(f.library, 0);
    EXPECT_EQ(f.code, 0);
    EXPECT_EQ(f.trace_count, 0);
    EXPECT_EQ(f.first_trace, 0);
    EXPECT_EQ(f.context, 0);
}

TEST_F(Trace, StartsEmptyInMode2) {
    expect_clear_start();
    EXPECT_EQ(st().mode, 2);
    EXPECT_EQ(UTL_ERROR_FATAL(), 0);
}

TEST_F(Trace, RecordAndTraceInnermostFirst)
{
    // The failing routine records first and its callers add themselves as the error travels up, so
    // the list runs from the innermost routine to MAIN. The name given to UTL_ERROR_SET counts
    // too, which makes trace_count 3.
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMolTable, "PC_FIND_MOLPTR");
    UTL_ERROR_ADD_TRACE("PC_MOL_FIND_HDR");
    UTL_ERROR_ADD_TRACE("MAIN");
    EXPECT_EQ(UTL_ERROR_PENDING(), 1);
    EXPECT_EQ(UTL_ERROR_FATAL(), 1);
    EXPECT_EQ(UTL_ERROR_CODE(), kErrNoMolTable);
    Current c = get();
    EXPECT_EQ(c.lib, kLibPC);
    EXPECT_EQ(c.fac, kFacGeneric);
    EXPECT_EQ(c.sev, kSevFatal);
    EXPECT_EQ(names(), (std::vector<std::string>{"PC_FIND_MOLPTR", "PC_MOL_FIND_HDR", "MAIN"}));
    EXPECT_EQ(st().frames[0].trace_count, 3);

    UTL_ERROR_CLEAR();
    expect_clear_start();
}

TEST_F(Trace, AddTraceWithNothingPendingRecordsMisuse)
{
    UTL_ERROR_ADD_TRACE("X");
    Current c = get();
    EXPECT_EQ(c.lib, kLibPC);
    EXPECT_EQ(c.fac, kFacGeneric);
    EXPECT_EQ(c.sev, kSevWarning);
    EXPECT_EQ(c.code, kErrMishandled);
    EXPECT_EQ(names(), (std::vector<std::string>{"UTL_ERROR_ADD_TRACE", "X"}));
    // The misuse is recorded in the clear frame at level 0; no new level is opened for it.
    EXPECT_EQ(st().level, 0);
}

TEST_F(Trace, NameAndTextLimits)
{
    const std::string long_name(60, 'N');
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, long_name.c_str());
    EXPECT_EQ(std::string(st().names[0]), long_name.substr(0, 37));
    // One name from UTL_ERROR_SET and 29 more make 30, and 23 fit. Slot 0 holds the cut long name
    // and slot i holds "R" with i, so slot 22 is R22, and R23 to R29 are dropped. The frame's
    // trace_count stops at 23 as well, so it stays in step with the list.
    for (int i = 1; i < 30; i++)
        UTL_ERROR_ADD_TRACE(("R" + std::to_string(i)).c_str());
    EXPECT_EQ(st().count, 23) << "the 24th name and later are dropped";
    EXPECT_EQ(std::string(st().names[22]), "R22");
    EXPECT_EQ(st().frames[0].trace_count, 23);

    const std::string long_text(120, 't');
    UTL_ERROR_SET_TEXT(long_text.c_str());
    EXPECT_EQ(std::string(st().frames[0].text), long_text.substr(0, 80));
    // A new text replaces the old one instead of being added to it, and none of the 80 earlier
    // characters remain behind the shorter text.
    UTL_ERROR_SET_TEXT("short");
    EXPECT_STREQ(st().frames[0].text, "short");
}

TEST_F(Trace, SettersActOnlyWhilePending)
{
    // On a clear frame both setters must do nothing: a severity stored here would make an error
    // appear that nobody recorded.
    UTL_ERROR_SET_TEXT("ignored");
    UTL_ERROR_SET_SEVERITY(kSevFatal);
    EXPECT_STREQ(st().frames[0].text, "");
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);

    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "R");
    // The cases build on each other, so their order matters. 2, 3 and 4 are accepted, also when
    // they lower the severity; 1, 5 and 0 are refused and leave the last accepted value. After 3,
    // asking for 1 or 5 still gives 3.
    struct Case {
        int16_t requested, expect;
    } cases[] = {{2, 2}, {3, 3}, {1, 3}, {5, 3}, {4, 4}, {0, 4}};
    for (const Case& c : cases) {
        UTL_ERROR_SET_SEVERITY(c.requested);
        EXPECT_EQ(get().sev, c.expect) << "after asking for " << c.requested;
    }

    // The loop ends with mode 2, so the refused values 3 and -1 below must leave 2 in place.
    for (int16_t m : {0, 1, 2}) {
        UTL_ERROR_SET_MODE(m);
        EXPECT_EQ(st().mode, m);
    }
    UTL_ERROR_SET_MODE(3);
    UTL_ERROR_SET_MODE(-1);
    EXPECT_EQ(st().mode, 2);
}

TEST_F(Trace, SecondFailureOpensANewLevel)
{
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileOpen, "OPEN");
    UTL_ERROR_ADD_TRACE("READ");
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevWarning, kErrCantFree, "RELEASE");
    EXPECT_EQ(st().level, 1);
    EXPECT_EQ(UTL_ERROR_CODE(), kErrCantFree);
    // Code and severity are those of the newest failure: the warning on top hides the fatal error
    // below it from UTL_ERROR_FATAL.
    EXPECT_EQ(UTL_ERROR_FATAL(), 0);
    EXPECT_EQ(st().frames[0].code, kErrFileOpen);
    EXPECT_EQ(st().frames[0].trace_count, 2);
    // OPEN and READ take slots 0 and 1 of the shared list, so the second frame's names begin at
    // slot 2.
    EXPECT_EQ(st().frames[1].first_trace, 2);
    EXPECT_EQ(st().frames[1].trace_count, 1);

    UTL_ERROR_CLEAR();  // clears both levels
    expect_clear_start();
}

TEST_F(Trace, SeventhFailureIsNotRecorded)
{
    // Six failures fill levels 0 to 5 with codes 3 to 8, so code 8 on top shows that the sixth was
    // stored and the seventh did not overwrite it.
    for (int i = 0; i < 6; i++)
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, int16_t(3 + i), "R");
    EXPECT_EQ(st().level, 5);
    EXPECT_EQ(UTL_ERROR_CODE(), 8);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "SEVENTH");
    EXPECT_EQ(st().level, 5);
    EXPECT_EQ(UTL_ERROR_CODE(), 8) << "the seventh failure is not recorded";
    EXPECT_EQ(names().back(), "SEVENTH") << "but its name joins the top frame's trace";
    UTL_ERROR_CLEAR();
    expect_clear_start();
}

TEST_F(Trace, MisuseAtTheTopLevelIsDropped)
{
    // Five contexts put level 5 on a clear frame: nothing can be recorded there, and the
    // misuse of ADD_TRACE must neither loop nor write anywhere.
    for (int i = 0; i < 6; i++)
        UTL_ERROR_PUSH();
    EXPECT_EQ(st().level, 5);
    UTL_ERROR_ADD_TRACE("X");
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "Y");
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    EXPECT_EQ(st().count, 0);
    for (int i = 0; i < 5; i++)
        UTL_ERROR_POP();
    expect_clear_start();
}

// The parts of the trace that a context must leave as they were.
std::string snapshot()
{
    // Frames above the current level and name slots beyond count are left out, since a context may
    // use them and need not restore them. The mode is not compared either.
    std::string s = "level " + std::to_string(st().level) + " count " + std::to_string(st().count);
    for (int l = 0; l <= st().level; l++) {
        const ErrorFrame& f = st().frames[l];
        s += " [" + std::to_string(f.library) + "," + std::to_string(f.facility) + "," +
             std::to_string(f.severity) + "," + std::to_string(f.code) + "," +
             std::to_string(f.trace_count) + "," + std::to_string(f.context) + "," +
             std::to_string(f.first_trace) + "," + f.text + "]";
    }
    for (const std::string& n : names())
        s += " " + n;
    return s;
}

TEST_F(Trace, PushFailurePopRestoresTheState)
{
    // The first failure inside a context fills the context's own frame and the next ones open
    // further levels. With two pending and three inside, levels 0 and 1 are taken before the push
    // and 2, 3 and 4 after it, within the limit of six; larger numbers here could run into that
    // limit.
    struct Case {
        const char* reason;
        int pending_before;  // failures recorded before the push
        int inside;          // failures recorded inside the context
    } cases[] = {
        {"nothing pending, one failure inside", 0, 1},
        {"nothing pending, two failures inside", 0, 2},
        {"one pending, one inside", 1, 1},
        {"two pending, three inside", 2, 3},
        {"one pending, nothing inside", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        utl_error_reset();
        for (int i = 0; i < c.pending_before; i++) {
            UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "BEFORE");
            UTL_ERROR_SET_TEXT("kept");
            UTL_ERROR_ADD_TRACE("CALLER");
        }
        // The text is a copy, so it keeps the state from before the push.
        const std::string before = snapshot();
        UTL_ERROR_PUSH();
        EXPECT_EQ(UTL_ERROR_PENDING(), 0) << "a new context starts clear";
        for (int i = 0; i < c.inside; i++) {
            UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrCantFree, "INSIDE");
            UTL_ERROR_ADD_TRACE("INSIDE_CALLER");
        }
        UTL_ERROR_POP();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Trace, ClearStopsAtTheContext)
{
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "OUTER");
    UTL_ERROR_PUSH();
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrCantFree, "INNER");
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "INNER2");
    // The push moves to level 1, INNER fills that frame and INNER2 opens level 2.
    EXPECT_EQ(st().level, 2);
    UTL_ERROR_CLEAR();
    EXPECT_EQ(st().level, 1);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    // The clear also takes back the names INNER and INNER2, but not those recorded before the
    // push.
    EXPECT_EQ(names(), std::vector<std::string>{"OUTER"});
    UTL_ERROR_POP();
    EXPECT_EQ(st().level, 0);
    EXPECT_EQ(UTL_ERROR_CODE(), kErrNullPtr);
    // The pop must remove the context mark from the frame it leaves; a mark left there would make
    // a later failure at level 1 look like the start of a context.
    EXPECT_EQ(st().frames[1].context, 0);

    UTL_ERROR_POP();  // no context left: nothing happens
    EXPECT_EQ(UTL_ERROR_CODE(), kErrNullPtr);
    EXPECT_EQ(st().count, 1);
}

TEST(ErrorNames, LookupsAndFallbacks)
{
    // Each lookup is made just before its check: a fallback lives only until the next
    // call of the same lookup.
    struct Case {
        // The kind selects the lookup; library and facility matter only for 'M'. Unknown numbers
        // appear as 16-bit hexadecimal: 26 is 1A, 37 is 25 and -1 is FFFF. Severities outside 1 to
        // 4 give "*" instead.
        char kind;  // Library, Facility, Severity, Code, Message
        int16_t library, facility, value;
        const char* expect;
    } cases[] = {
        {'L', 0, 0, 1, "PC"},
        {'L', 0, 0, 26, "(Library 1A)"},
        {'F', 0, 0, 2, "GENERIC"},
        {'F', 0, 0, 4, "EFILE"},
        {'F', 0, 0, 5, "MOL"},
        {'F', 0, 0, 30, "GTAB"},
        {'F', 0, 0, 33, "UTL"},
        {'F', 0, 0, 37, "SET"},
        {'F', 0, 0, 7, "(Facility 7)"},
        {'S', 0, 0, 1, "S"},
        {'S', 0, 0, 2, "I"},
        {'S', 0, 0, 3, "W"},
        {'S', 0, 0, 4, "F"},
        {'S', 0, 0, 0, "*"},
        {'S', 0, 0, 5, "*"},
        {'C', 0, 0, 3, "NO_MEMORY"},
        {'C', 0, 0, 29, "MISHANDLED_ERROR"},
        {'C', 0, 0, 40, "ILLEGAL_VALUE"},
        {'C', 0, 0, 99, "(Error 63)"},
        {'C', 0, 0, 4, "(Error 4)"},
        {'C', 0, 0, 37, "(Error 25)"},
        {'C', 0, 0, -1, "(Error FFFF)"},
        {'M', 1, 2, 20, "UNABLE TO ACCESS APPLICATION AREA OF MEMORY"},
        {'M', 1, 4, 24, "ERROR READING FILE, PREMATURE EOF ENCOUNTERED"},
        {'M', 1, 30, 32, "GEOMETRY FILE NOT READ YET"},
        {'M', 1, 33, 36, "ATTEMPT TO NORMALIZE A VECTOR OF ZERO LENGTH."},
        {'M', 1, 37, 39, "element out of range"},
        {'M', 1, 33, 11, "<No Message Available>"},  // right code, other facility
        {'M', 2, 2, 11, "<No Message Available>"},   // other library
        {'M', 1, 2, 99, "<No Message Available>"},   // unknown code
    };
    for (const Case& c : cases) {
        const char* got = c.kind == 'L'   ? UTL_ERROR_LIBRARY_NAME(c.value)
                          : c.kind == 'F' ? UTL_ERROR_FACILITY_NAME(c.value)
                          : c.kind == 'S' ? UTL_ERROR_SEVERITY_NAME(c.value)
                          : c.kind == 'C' ? UTL_ERROR_CODE_NAME(c.value)
                                          : UTL_ERROR_MESSAGE(c.library, c.facility, c.value);
        EXPECT_STREQ(got, c.expect) << c.kind << " " << c.library << " " << c.facility << " "
                                    << c.value;
    }
}

TEST(ErrorNames, FallbackBuffersAreSeparate)
{
    // All three fallback texts are fetched before the first is checked. With one shared buffer the
    // library text would by then read "(Error FF)".
    const char* lib = UTL_ERROR_LIBRARY_NAME(2);
    const char* fac = UTL_ERROR_FACILITY_NAME(3);
    const char* code = UTL_ERROR_CODE_NAME(255);
    EXPECT_STREQ(lib, "(Library 2)");
    EXPECT_STREQ(fac, "(Facility 3)");
    EXPECT_STREQ(code, "(Error FF)");
    // This comes last because it overwrites the text that fac points to. The lowest 16-bit value
    // checks that the sign is dropped: -32768 prints as 8000.
    EXPECT_STREQ(UTL_ERROR_FACILITY_NAME(-32768), "(Facility 8000)");
}

}  // namespace
