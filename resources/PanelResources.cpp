#include "resources/PanelResources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace; it also pulls the
// resource object out of the static library into whoever calls this.
static void InitResourcesOnce() { Q_INIT_RESOURCE(duradez); }

void InitDuradezResources() {
  static const bool initialised = (InitResourcesOnce(), true);
  (void)initialised;
}
