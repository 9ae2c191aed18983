// How a step of the run ended: it went on, or it stopped the run with the
// exit status the program is to end with.  The step that stops has told
// the user why and returns the status up; only the run control ends the
// program (LevelDB's Status, for a run that either goes on or ends).
#pragma once

class RunStatus {
 public:
  RunStatus() = default;  // the run goes on

  static RunStatus stop(int exit_status) {
    RunStatus status;
    status.stopped_ = true;
    status.exit_status_ = exit_status;
    return status;
  }

  bool stopped() const { return stopped_; }
  int exit_status() const { return exit_status_; }

 private:
  bool stopped_ = false;
  int exit_status_ = 0;
};
