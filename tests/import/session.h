// Shared by the import and export tests: a workspace folder made by pchost init, pchost
// run in it as a user runs it, and a molecule read back from 'pchost show'.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session.h"
#include "tests/support/support.h"

namespace importtest {

struct ShownAtom {
    std::string type;
    double x = 0, y = 0, z = 0;
};
struct ShownBond {
    int atom1 = 0, atom2 = 0;
    std::string type;
};
struct Shown {
    std::string name;
    std::vector<ShownAtom> atoms;
    std::vector<ShownBond> bonds;
    // The atom types in order, blank-separated: "C3 CAR ... H".
    std::string types() const
    {
        std::string s;
        for (const ShownAtom& a : atoms)
            s += (s.empty() ? "" : " ") + a.type;
        return s;
    }
    int bonds_of(const std::string& type) const
    {
        int n = 0;
        for (const ShownBond& b : bonds)
            n += b.type == type;
        return n;
    }
};

// The molecule as 'pchost show' prints it.
inline Shown parse_show(const std::string& out)
{
    Shown s;
    std::istringstream in(out);
    std::string line;
    int part = 0;
    while (std::getline(in, line)) {
        if (line.rfind("Molecule ", 0) == 0) {
            size_t q = line.find('"'), e = line.rfind('"');
            if (q != std::string::npos && e > q)
                s.name = line.substr(q + 1, e - q - 1);
        } else if (line == "Atoms:") {
            part = 1;
        } else if (line == "Bonds:") {
            part = 2;
        } else if (part == 1) {
            std::istringstream w(line);
            int k;
            ShownAtom a;
            if (w >> k >> a.type >> a.x >> a.y >> a.z)
                s.atoms.push_back(a);
        } else if (part == 2) {
            std::istringstream w(line);
            int k;
            ShownBond b;
            if (w >> k >> b.atom1 >> b.atom2 >> b.type)
                s.bonds.push_back(b);
        }
    }
    return s;
}

// A folder made a workspace folder by pchost init.
struct Folder : pctest::Folder {
    Shown show(int n) const
    {
        pctest::RunResult r = pchost({"show", std::to_string(n)});
        EXPECT_EQ(r.status, 0) << r.err;
        return parse_show(r.out);
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }
};

inline std::string example(const std::string& name)
{
    return pctest::source_dir() + "/examples/" + name;
}

// "Imported molecule N ..." lines: the numbers of the molecules made.
inline std::vector<int> imported(const std::string& out)
{
    std::vector<int> n;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Imported molecule ", 0) == 0)
            n.push_back(std::stoi(line.substr(18)));
    return n;
}

// n copies of a type, blank-separated, after a leading blank: " H H H".
inline std::string times(int n, const std::string& type)
{
    std::string s;
    for (int k = 0; k < n; ++k)
        s += " " + type;
    return s;
}

}  // namespace importtest
