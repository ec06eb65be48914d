// A port the user may not open, met by the window's connection search: the box
// names the device and the group to join. The test runs as an ordinary user
// (under root, ctest starts it as "nobody") against a pseudo-terminal it makes
// unreadable to itself.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "../Unprivileged.h"
#include "NamedSerialPort.h"
#include "SystemClock.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

class PortPermissionWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void deniedPortNamesTheDeviceAndTheGroupToJoin() {
    if (::geteuid() == 0) QSKIP("root opens every device: run as an ordinary user");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const std::string device = ::ptsname(master);
    const std::optional<std::string> group = qel::testing::DenyToOrdinaryUser(device);
    QVERIFY(group);

    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    QVERIFY(MapCom1(DataFolderOf(programDir), device));
    SharedState state;
    QELLanguages texts;
    RecordingOperator op;
    NamedSerialPort port;  // the program's own port, as main() hands it over
    SystemClock clock;
    TMainForm form(state, op, texts, port, clock);
    form.SetProgramFile(std::filesystem::path(programDir.path().toStdString()) / "vantoro");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QAction*>(QStringLiteral("MI_Device_ID_Rev"))->trigger();
    const QStringList expected{
        QString::fromStdString("Error: Can not open COM port... " + qel::testing::PermissionText(device, *group)),
        QStringLiteral("Error: Operation failed...")};
    QTRY_COMPARE(BoxLines(op), expected);
    ::close(master);
  }
};

QTEST_MAIN(PortPermissionWindowTests)
#include "PortPermissionWindowTests.moc"
