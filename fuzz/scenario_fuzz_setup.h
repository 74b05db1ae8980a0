// Set-up shared by the scenario fuzz targets: the storage classes registered, one
// interface manager for the whole run and the error channel silenced (bad input is
// expected and reported on every run).
#pragma once
#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

struct ScenarioFuzzSetup {
    ScenarioFuzzSetup() {
        RegisterCDBFactoryRows();
        RegisterArchiveFactoryRows();
        mng = new QLibInterfaceMng();  // kept for the whole run
        QLibErrorChannel().SetEnabled(false);
    }
    QLibInterfaceMng* mng;
};
