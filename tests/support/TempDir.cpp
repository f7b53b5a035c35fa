/*
 * Makes a uniquely named folder under the system's temporary path and reads and writes files by
 * paths relative to it.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarno::test {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarno-test.XXXXXX").string();
    // mkdtemp puts the real name over the X's in `tmpl` itself, which is why the string must be
    // writable.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    root = tmpl + "/";
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

void TempDir::write(const std::string& relative, const std::string& bytes) const
{
    std::filesystem::path p = root + relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string TempDir::read(const std::string& relative) const
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(root + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace tarno::test
