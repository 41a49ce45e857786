// Runs the window tests headless: one QApplication on the offscreen platform
// for the whole test program.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

// The offscreen platform says, for every window, which window-system calls it
// lacks; that is not news to a test.
QtMessageHandler g_previous = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith("This plugin does not support")) return;
    if (g_previous != nullptr) g_previous(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    g_previous = qInstallMessageHandler(quietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
