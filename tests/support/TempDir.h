#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <string>

namespace tarno::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root; } // ends with '/'
    std::string file(const std::string& relative) const { return root + relative; }

    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;

private:
    std::string root;
};

} // namespace tarno::test
