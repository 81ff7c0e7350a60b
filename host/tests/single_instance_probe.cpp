// A second launch for the single-instance test: exits 0 after handing its arguments
// to the running copy, 3 when it found none.
#include <QCoreApplication>
#include <QDir>

#include "single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tw::host::platform::SingleInstanceGuard guard(qEnvironmentVariable("TW_INSTANCE_KEY"));
    const auto role = guard.acquire(QCoreApplication::arguments(), QDir::currentPath(), nullptr);
    return role == tw::host::platform::InstanceRole::HandedOver ? 0 : 3;
}
