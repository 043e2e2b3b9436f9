/*
 * Passes a request to open the latest log file on to the log repository, which is held by
 * reference and must outlive this object.
 */
#pragma once

#include "src/core/log/ilog_repository.hpp"

namespace quorvel {

class OpenLatestLogFileUseCase {
  public:
    explicit OpenLatestLogFileUseCase(ILogRepository& logRepository) : _logRepository(logRepository) {}

    // Blocking; failures pass through unchanged.
    void execute() { _logRepository.openLatestLogFile(); }

  private:
    ILogRepository& _logRepository;
};

}  // namespace quorvel
