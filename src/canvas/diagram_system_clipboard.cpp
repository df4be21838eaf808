#include "canvas/diagram_system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace plenor {

namespace {
QClipboard* Clipboard() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::clipboard();
}
}  // namespace

const char* DiagramClipboardFormat() { return "application/x-qt-windows-mime;value=\"Quillmap\""; }

bool ClipboardHasDiagramFormat() {
  QClipboard* cb = Clipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  return data && data->hasFormat(QString::fromLatin1(DiagramClipboardFormat()));
}

std::string ClipboardDiagramText() {
  QClipboard* cb = Clipboard();
  if (!cb) return {};
  const QByteArray bytes = cb->text().toLatin1();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

void SetClipboardDiagramText(std::string_view text) {
  QClipboard* cb = Clipboard();
  if (!cb) return;
  auto data = std::make_unique<QMimeData>();
  // The marker carries no data; it only says what the text is.
  data->setData(QString::fromLatin1(DiagramClipboardFormat()), QByteArray());
  data->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
  cb->setMimeData(data.release());
}

void ClearSystemClipboard() {
  if (QClipboard* cb = Clipboard()) cb->clear();
}

}  // namespace plenor
