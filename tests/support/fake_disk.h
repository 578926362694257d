// A disk that tests stand in for the system's: files open as the system opens them, but a
// chosen open of a chosen name finds the file gone, cut short or changed, or fails.
// Whole in this header, so that every test binary that includes it has it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_opener.h"
#include "platform/files.h"

namespace splyx::testing {

/// What alone tells a file rewritten in place from the file that its first open found.
enum class told_by { modification_time, status_change_time, identity };

/// Opens files as the system does, but for the opens that a test plans: at the `nth` open of a
/// name (the first is 1) the file is removed, cut short or rewritten just before it, as another
/// process might have done while the reader waited, or the open fails. Each plan happens at
/// its open and at no other, so a test needs no second thread, no FIFO and no waiting. Names
/// are matched exactly as the reader asks for them.
class fake_disk final : public platform::file_opener {
 public:
  fake_disk() = default;
  // The plans refer to this object.
  fake_disk(const fake_disk&) = delete;
  fake_disk& operator=(const fake_disk&) = delete;

  /// The `nth` open of `path` fails with the error number `error`; the file stays as it is.
  void fail_open(const std::string& path, int nth, int error) {
    plan(path, nth, [error](const std::string&, std::string*) {
      return platform::opened_by_name{std::nullopt, error};
    });
  }

  /// The file `path` is removed just before its `nth` open.
  void remove_before(const std::string& path, int nth) {
    plan(path, nth, [this](const std::string& name, std::string* opened_name) {
      std::filesystem::remove(name);
      return system_.open_for_reading(name, opened_name);
    });
  }

  /// The file `path` is cut to `size` bytes just before its `nth` open.
  void shrink_before(const std::string& path, int nth, std::size_t size) {
    plan(path, nth, [this, size](const std::string& name, std::string* opened_name) {
      std::filesystem::resize_file(name, size);
      return system_.open_for_reading(name, opened_name);
    });
  }

  /// `content`, as long as the file, is written over the file `path` just before its `nth`
  /// open; that open finds the file as its first open found it but for `told`, which alone
  /// shows the change (the system's clock may be too coarse to show it in the times).
  void rewrite_before(const std::string& path, int nth, std::string content, told_by told) {
    plan(path, nth,
         [this, content = std::move(content), told](const std::string& name,
                                                    std::string* opened_name) {
           EXPECT_EQ(std::filesystem::file_size(name), content.size())
               << "a rewrite keeps the size";
           std::ofstream(name, std::ios::binary | std::ios::in) << content;
           return looking_changed(name, system_.open_for_reading(name, opened_name), told);
         });
  }

  /// How many times `path` was asked to open, whether it opened or not.
  int opens(const std::string& path) const {
    auto counted = opens_.find(path);
    return counted == opens_.end() ? 0 : counted->second;
  }

  /// Opens `path` as the system does, unless a plan was made for this open of it.
  platform::opened_by_name open_for_reading(const std::string& path,
                                            std::string* opened_name) override {
    int nth = ++opens_[path];
    auto plans = plans_.find(path);
    if (plans == plans_.end()) return system_.open_for_reading(path, opened_name);
    auto planned = plans->second.find(nth);
    platform::opened_by_name result = planned == plans->second.end()
                                          ? system_.open_for_reading(path, opened_name)
                                          : planned->second(path, opened_name);
    if (result.opened && !first_found_.contains(path)) {
      first_found_.emplace(path, found{result.opened->status(), result.opened->identity()});
    }
    return result;
  }

 private:
  using planned_open =
      std::function<platform::opened_by_name(const std::string& path, std::string* opened_name)>;
  // What the first open of a name found: what a later open must tell apart from.
  struct found {
    platform::file_status status;
    std::optional<platform::file_identity> identity;
  };

  void plan(const std::string& path, int nth, planned_open what) {
    plans_[path][nth] = std::move(what);
  }

  // `opened`, the file `name` opened again, telling what its first open found but for `told`.
  platform::opened_by_name looking_changed(const std::string& name, platform::opened_by_name opened,
                                           told_by told) const {
    auto first = first_found_.find(name);
    if (!opened.opened || first == first_found_.end() || !first->second.identity) {
      ADD_FAILURE() << name << " was not opened before as a regular file, or not again";
      return opened;
    }
    platform::file_status status = first->second.status;
    platform::file_identity identity = *first->second.identity;
    switch (told) {
      case told_by::modification_time:
        ++status.modified;
        break;
      case told_by::status_change_time:
        ++status.status_changed;
        break;
      case told_by::identity:
        ++identity.inode;
        break;
    }
    opened.opened = platform::file::telling(std::move(*opened.opened), status, identity);
    return opened;
  }

  platform::file_opener& system_ = platform::system_opener();
  std::map<std::string, std::map<int, planned_open>> plans_;
  std::map<std::string, int> opens_;
  std::map<std::string, found> first_found_;
};

}  // namespace splyx::testing
