/*
 * Runs a program to its end and returns its exit code, blocking the calling thread without a time
 * limit. A nonzero code is an ordinary result; only a failed start or an abnormal end throws.
 */
#include "src/core/platform/qt/qprocess_runner.hpp"

#include <QProcess>
#include <QStringList>
#include <stdexcept>

namespace quorvel {

int QProcessRunner::run(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList qtArguments;
    for (const auto& argument : arguments) {
        qtArguments << QString::fromStdString(argument);
    }
    QProcess process;
    // The child writes straight to this process's own output and error streams, so nothing is
    // captured here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromStdString(program), qtArguments);
    if (!process.waitForStarted(-1)) {
        throw std::runtime_error("ProcessException: " + process.errorString().toStdString() +
                                 " (command: " + program + ")");
    }
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) {
        throw std::runtime_error("ProcessException: " + program +
                                 " ended abnormally: " + process.errorString().toStdString());
    }
    return process.exitCode();
}

}  // namespace quorvel
