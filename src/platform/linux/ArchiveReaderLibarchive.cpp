#include "platform/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <clocale>
#include <locale.h>
#include <string_view>

namespace tarno::platform {
namespace {

// libarchive converts the names it reads between the archive's encoding
// and the current locale's. Under the C locale (a service, a bare test
// session) every non-ASCII name of a 7z or of a UTF-8 zip entry would be
// lost, so this thread reads under a UTF-8 locale of its own for each call;
// names stored as plain bytes (a zip without the UTF-8 flag) stay untouched.
class Utf8Locale {
public:
    Utf8Locale()
    {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (utf8)
            previous = uselocale(utf8);
    }
    ~Utf8Locale()
    {
        if (previous)
            uselocale(previous);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t previous = static_cast<locale_t>(0);
};

bool mentionsEncryption(std::string_view text)
{
    return text.find("ncrypt") != std::string_view::npos || text.find("assphrase") != std::string_view::npos
        || text.find("password") != std::string_view::npos;
}

class LibarchiveReader final : public ArchiveReader {
public:
    explicit LibarchiveReader(archive* a) : a(a) {}
    ~LibarchiveReader() override
    {
        Utf8Locale locale;
        archive_read_free(a);
    }
    LibarchiveReader(const LibarchiveReader&) = delete;
    LibarchiveReader& operator=(const LibarchiveReader&) = delete;

    std::optional<ArchiveEntry> next() override
    {
        Utf8Locale locale;
        if (failed != ArchiveError::None)
            return std::nullopt;
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF)
            return std::nullopt;
        if (r < ARCHIVE_WARN || !e) {
            fail();
            return std::nullopt;
        }
        ArchiveEntry entry;
        // The locale form first: for a name stored as plain bytes it is
        // those bytes; a name that cannot be put in it has a UTF-8 form.
        if (const char* p = archive_entry_pathname(e))
            entry.path = p;
        else if (const char* u = archive_entry_pathname_utf8(e))
            entry.path = u;
        if (archive_entry_hardlink(e) || archive_entry_symlink(e)) {
            entry.type = ArchiveEntry::Type::Link;
        } else {
            switch (archive_entry_filetype(e)) {
            case AE_IFREG: entry.type = ArchiveEntry::Type::File; break;
            case AE_IFDIR: entry.type = ArchiveEntry::Type::Folder; break;
            case AE_IFLNK: entry.type = ArchiveEntry::Type::Link; break;
            default: entry.type = ArchiveEntry::Type::Other; break;
            }
        }
        if (archive_entry_size_is_set(e) && archive_entry_size(e) >= 0)
            entry.size = static_cast<std::uint64_t>(archive_entry_size(e));
        entry.encrypted = archive_entry_is_encrypted(e) != 0;
        return entry;
    }

    std::ptrdiff_t read(void* out, std::size_t n) override
    {
        Utf8Locale locale;
        if (failed != ArchiveError::None)
            return -1;
        const la_ssize_t got = archive_read_data(a, out, n);
        if (got < 0) {
            // A warning here is a checksum that does not match: the bytes
            // are not what was packed.
            fail();
            return -1;
        }
        return static_cast<std::ptrdiff_t>(got);
    }

    ArchiveError error() const override { return failed; }
    std::string errorText() const override { return text; }

private:
    void fail()
    {
        const char* message = archive_error_string(a);
        text = message ? message : "unknown error";
        const int err = archive_errno(a);
        if (archive_read_has_encrypted_entries(a) > 0 || mentionsEncryption(text))
            failed = ArchiveError::Encrypted;
        else if (err == EIO || err == EACCES || err == EISDIR)
            failed = ArchiveError::Unreadable;
        else
            failed = ArchiveError::Broken;
    }

    archive* a;
    ArchiveError failed = ArchiveError::None;
    std::string text;
};

} // namespace

std::unique_ptr<ArchiveReader> openArchive(const std::string& path, ArchiveError& why)
{
    Utf8Locale locale;
    archive* a = archive_read_new();
    if (!a) {
        why = ArchiveError::Unreadable;
        return nullptr;
    }
    // Only what voice packs come in, and only filters done in-process: the
    // catch-all would run outside programs for some formats.
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_tar(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    if (archive_read_open_filename(a, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        const int err = archive_errno(a);
        const char* message = archive_error_string(a);
        const std::string_view text = message ? message : "";
        if (err == ENOENT || err == EACCES || err == EISDIR || err == EIO || err == ELOOP)
            why = ArchiveError::Unreadable;
        else if (mentionsEncryption(text))
            why = ArchiveError::Encrypted;
        else if (text.find("Unrecognized archive format") != std::string_view::npos
                 || text.find("Truncated input file") == std::string_view::npos)
            why = ArchiveError::NotAnArchive;
        else
            why = ArchiveError::Broken;
        archive_read_free(a);
        return nullptr;
    }
    why = ArchiveError::None;
    return std::make_unique<LibarchiveReader>(a);
}

} // namespace tarno::platform
