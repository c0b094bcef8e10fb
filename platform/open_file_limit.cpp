// Raising the soft limit of open files to the hard one for a while.
#include "platform/open_file_limit.h"

namespace platform {

RaisedOpenFileLimit::RaisedOpenFileLimit() {
  // Deliberately unchecked beyond the result: when the limit cannot be read
  // or raised, the work meets the usual limit and reports what fails then.
  if (getrlimit(RLIMIT_NOFILE, &before_) != 0 || before_.rlim_cur >= before_.rlim_max) return;
  rlimit raised = before_;
  raised.rlim_cur = before_.rlim_max;
  raised_ = setrlimit(RLIMIT_NOFILE, &raised) == 0;
}

RaisedOpenFileLimit::~RaisedOpenFileLimit() {
  if (raised_) setrlimit(RLIMIT_NOFILE, &before_);  // lowering the soft limit cannot fail
}

}  // namespace platform
