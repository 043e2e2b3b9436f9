/*
 * Passes a request to open the log folder on to the log repository, which is held by reference and
 * must outlive this object.
 */
#pragma once

#include "src/core/log/ilog_repository.hpp"

namespace quorvel {

class OpenLogsFolderUseCase {
  public:
    explicit OpenLogsFolderUseCase(ILogRepository& logRepository) : _logRepository(logRepository) {}

    // Blocking; failures pass through unchanged.
    void execute() { _logRepository.openLogsFolder(); }

  private:
    ILogRepository& _logRepository;
};

}  // namespace quorvel
