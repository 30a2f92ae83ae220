/*
 * Keeps every test case in one list, filled while static objects are built, and runs them by
 * group. WT_CASE declares a function, registers it through a static Register object and then opens
 * its body. The check functions throw CheckFailed with the file, line, expression text and an
 * optional row label. runCases catches that, and any other std::exception, so a failing check ends
 * only its own case and later cases still run.
 */
#pragma once

// A small test runner for programs built with MinGW-w64 and run under Wine,
// where Qt is not available: named cases in groups, checks that end a case
// with the file, line and what was expected.

#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace windowstest {

// A distinct type lets runCases tell a failed check from any other exception.
struct CheckFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct Case
{
    std::string group;
    std::string name;
    std::function<void()> run;
};

// A function-local static is built on first use, so Register objects in other files find the list
// ready whatever order the files are initialised in.
inline std::vector<Case> &cases()
{
    static std::vector<Case> all;
    return all;
}

struct Register
{
    // Runs during static initialisation, so cases run in the order they were registered.
    Register(const char *group, const char *name, std::function<void()> run)
    {
        cases().push_back({group, name, std::move(run)});
    }
};

// Runs the cases of `group` (all when empty); the exit status counts the failures.
inline int runCases(const std::string &group)
{
    int ran = 0;
    int failed = 0;
    for (const Case &c : cases()) {
        if (!group.empty() && c.group != group)
            continue;
        ++ran;
        try {
            c.run();
            std::printf("PASS   %s::%s\n", c.group.c_str(), c.name.c_str());
        } catch (const CheckFailed &failure) {
            ++failed;
            std::printf("FAIL!  %s::%s\n   %s\n", c.group.c_str(), c.name.c_str(), failure.what());
        } catch (const std::exception &error) {
            ++failed;
            std::printf("FAIL!  %s::%s\n   unexpected exception: %s\n", c.group.c_str(), c.name.c_str(), error.what());
        }
        std::fflush(stdout);
    }
    std::printf("Totals: %d passed, %d failed\n", ran - failed, failed);
    // A group that matches no case counts as a failure, so a misspelt group name cannot report
    // success with zero failures.
    if (ran == 0) {
        std::printf("no cases in group '%s'\n", group.c_str());
        return 1;
    }
    return failed;
}

// Both types need == between them and << on an ostream, for the message.
template<typename A, typename B>
void compare(const A &actual, const B &expected, const char *actualText, const char *expectedText, const char *file,
    int line, const std::string &label)
{
    if (actual == expected)
        return;
    std::ostringstream text;
    text << file << ':' << line << ": " << actualText << " == " << expectedText << label
         << "\n     actual:   " << actual << "\n     expected: " << expected;
    throw CheckFailed(text.str());
}

inline void verify(bool condition, const char *conditionText, const char *file, int line, const std::string &label)
{
    if (condition)
        return;
    std::ostringstream text;
    text << file << ':' << line << ": " << conditionText << label;
    throw CheckFailed(text.str());
}

} // namespace windowstest

#define WT_CONCAT2(a, b) a##b
// The extra level expands __LINE__ before pasting, so each case gets its own registered_N; WT_CASE
// uses must stay on separate lines.
#define WT_CONCAT(a, b) WT_CONCAT2(a, b)
// WT_CASE(group, name) { body }
#define WT_CASE(group, name)                                                                                           \
    static void group##_##name();                                                                                      \
    static windowstest::Register WT_CONCAT(registered_, __LINE__)(#group, #name, group##_##name);                      \
    static void group##_##name()

// A row label for checks inside a loop over a table of cases.
#define WT_COMPARE_ROW(actual, expected, row)                                                                          \
    windowstest::compare((actual), (expected), #actual, #expected, __FILE__, __LINE__, std::string(" [") + (row) + "]")
// row must add to a std::string, such as a const char * or std::string.
#define WT_VERIFY_ROW(condition, row)                                                                                  \
    windowstest::verify((condition), #condition, __FILE__, __LINE__, std::string(" [") + (row) + "]")
#define WT_COMPARE(actual, expected)                                                                                   \
    windowstest::compare((actual), (expected), #actual, #expected, __FILE__, __LINE__, std::string())
#define WT_VERIFY(condition) windowstest::verify((condition), #condition, __FILE__, __LINE__, std::string())
