#include "CustomProvider.h"

TCustomProvider::TCustomProvider(const QString &name)
    : FName(name) {}

TCustomProvider::~TCustomProvider() = default;
