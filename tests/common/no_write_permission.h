// Takes every write permission off a file or folder for as long as it lives,
// and puts the permissions back after. Read-only keys are made so in tests:
// a file or folder without write permission counts as read-only for the
// superuser too, whom the permissions themselves do not stop.
#pragma once

#include <filesystem>

namespace tarsel::testing {

class NoWritePermission {
public:
    explicit NoWritePermission(std::filesystem::path path)
        : m_path(std::move(path)), m_was(std::filesystem::status(m_path).permissions()) {
        using std::filesystem::perms;
        std::filesystem::permissions(m_path,
                                     perms::owner_write | perms::group_write | perms::others_write,
                                     std::filesystem::perm_options::remove);
    }
    ~NoWritePermission() {
        std::error_code ec;
        std::filesystem::permissions(m_path, m_was, ec);
    }
    NoWritePermission(const NoWritePermission&) = delete;
    NoWritePermission& operator=(const NoWritePermission&) = delete;

private:
    std::filesystem::path m_path;
    std::filesystem::perms m_was;
};

}  // namespace tarsel::testing
