// live_records.h -- the records behind one family of window-object handles (menus, regions): find, add, drop.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace tervalo::platform {

// A handle is the record's own address; it is good only while the record is in the list.
template <typename Record>
using LiveRecords = std::vector<std::unique_ptr<Record>>;

// The record `handle` names, or null when it names none of the live ones (a freed or made-up handle).
template <typename Record>
Record* FindLiveRecord(const LiveRecords<Record>& records, const Record* handle) {
  if (handle == nullptr) return nullptr;
  for (const auto& record : records)
    if (record.get() == handle) return record.get();
  return nullptr;
}

template <typename Record>
Record* AddLiveRecord(LiveRecords<Record>& records, std::unique_ptr<Record> record) {
  records.push_back(std::move(record));
  return records.back().get();
}

// Frees the record `handle` names; false when it names none.
template <typename Record>
bool DropLiveRecord(LiveRecords<Record>& records, const Record* handle) {
  auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.get() == handle; });
  if (handle == nullptr || it == records.end()) return false;
  records.erase(it);
  return true;
}

}  // namespace tervalo::platform
