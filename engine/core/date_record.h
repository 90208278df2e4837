// date_record.h -- a calendar date and time of day, as the clock and the file layer report them.
#pragma once

namespace tervalo {

struct DateRecord {
  int year, month, day, hour, minute, second;
};

}  // namespace tervalo
