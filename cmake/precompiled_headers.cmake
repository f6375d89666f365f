# The headers nearly every file of a library includes, precompiled once per library (TOVIMO_PCH).
# Only system headers: a change to our own headers must not rebuild everything.
set(TOVIMO_CORE_PCH_HEADERS
  <algorithm> <chrono> <exception> <functional> <memory> <optional> <stdexcept> <string> <vector>
  <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer>
  <QUrl> <QVariant> <QNetworkReply>
  <QCoroTask> <QCoroSignal>
  <nlohmann/json.hpp>)
set(TOVIMO_UI_PCH_HEADERS
  <QApplication> <QEvent> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent> <QPainter>
  <QPainterPath> <QPushButton> <QVBoxLayout> <QWidget>)
set(TOVIMO_TEST_PCH_HEADERS <QtTest> <QSignalSpy> <QTemporaryDir>)
