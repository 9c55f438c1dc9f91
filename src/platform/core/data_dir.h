// The player's data directory: where it is by default, and the lock that lets one game at a
// time use it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace snow {

// One running game per data directory: an advisory lock on "<dir>/snowhaul.lock" held for the
// lifetime of this object.
class DataDirLock {
  public:
    enum class Failure {
        held,      // another game holds the lock
        unusable,  // the directory or its lock file cannot be used
    };
    // Returns nullopt, a reason and which failure it was when another process holds the lock or
    // it cannot be made.
    static std::optional<DataDirLock> acquire(const std::filesystem::path& dir, std::string* why,
                                              Failure* failure = nullptr);
    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    ~DataDirLock();

  private:
    explicit DataDirLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// $XDG_DATA_HOME/snowhaul, else ~/.local/share/snowhaul.
std::filesystem::path default_data_dir();

}  // namespace snow
