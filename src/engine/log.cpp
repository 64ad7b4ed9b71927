// The log file.
#include "engine/log.h"

std::ofstream log_stream;
std::mutex log_mutex;
bool log_on = true;

// Creates the log file empty; a failure leaves the stream closed and every
// later line is dropped.
void log_open(const char* file_name) {
  std::lock_guard<std::mutex> lock(log_mutex);
  log_stream.open(file_name, std::ios::out | std::ios::trunc);
}

void log_switch(bool on) {
  if (!on) log_line("-M: log off");
  {
    std::lock_guard<std::mutex> lock(log_mutex);
    log_on = on;
  }
  if (on) log_line("-M: log on");
}
