// The Qt image I/O plugin that teaches every Qt program (the viewer among them) to read the
// pictures of the DAXO library. It reads and never writes; see daxo_handler.h.
#include <QImageIOPlugin>

#include "daxo_handler.h"

namespace daxoqt {

class DaxoImagePlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "daxo.json")

 public:
  // CanRead for a device whose content the plugin takes, and for one of its own format keys
  // asked without a device; nothing for other named formats.
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
    if (!format.isEmpty() && !isOwnKey(format)) return {};
    if (device == nullptr) return format.isEmpty() ? Capabilities() : Capabilities(CanRead);
    return DaxoHandler::canRead(device) ? Capabilities(CanRead) : Capabilities();
  }

  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
    auto* handler = new DaxoHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
  }
};

}  // namespace daxoqt

#include "daxo_plugin.moc"
