#include "app/application.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Message {
    QtMsgType type;
    std::string file, function, category, text;
    int line;
};

// What the toolkit says while it opens the display is held back: on success it is passed
// on as it came, on failure only its first line explains ours. The bus warm-up's thread may
// speak meanwhile.
std::mutex heldMutex;
std::vector<Message> held;
const char* programName = "lampomer";

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::lock_guard<std::mutex> lock(heldMutex);
    if (type != QtFatalMsg) {
        held.push_back(
            {type, context.file ? context.file : "", context.function ? context.function : "",
             context.category ? context.category : "", text.toStdString(), context.line});
        return;
    }
    // With nothing set there is nothing more to say; otherwise the toolkit's first word on
    // it tells which display or plug-in failed.
    std::string why;
    const bool anySet = qEnvironmentVariableIsSet("DISPLAY") ||
                        qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                        qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (anySet && !held.empty())
        why = " (" + held.front().text + ")";
    std::fprintf(stderr, "%s: no display%s: set DISPLAY or run under a desktop\n", programName,
                 why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

std::unique_ptr<QApplication> openApplication(char* path) {
    static char fallback[] = "lampomer";
    if (!path)
        path = fallback;
    static const std::string name = [&] {
        const std::string p = path;
        return p.substr(p.find_last_of('/') + 1);
    }();
    programName = name.c_str();
    // The toolkit hears the program's name and nothing more: its own options (-stylesheet,
    // -platform, -display, -reverse, ...) would be a command line, and the program takes none.
    // Whatever else was given is ignored. The toolkit keeps these for the process's life.
    static int argc = 1;
    static char* argv[] = {path, nullptr};
    const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    const std::lock_guard<std::mutex> lock(heldMutex);
    for (const Message& m : held) {
        // The program has a temporary folder where nothing can be made (platform/nofiles.h):
        // the toolkit's word on the runtime folder it cannot make there is no news.
        if (m.text.find("'/dev/null/runtime-") != std::string::npos)
            continue;
        QMessageLogger logger(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
        switch (m.type) {
        case QtDebugMsg:
            logger.debug("%s", m.text.c_str());
            break;
        case QtInfoMsg:
            logger.info("%s", m.text.c_str());
            break;
        case QtCriticalMsg:
            logger.critical("%s", m.text.c_str());
            break;
        default:
            logger.warning("%s", m.text.c_str());
            break;
        }
    }
    held.clear();
    return app;
}
