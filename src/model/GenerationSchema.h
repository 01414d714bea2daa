#pragma once

#include "model/OrderedJsonObject.h"

#include <QList>
#include <QString>

namespace marlox {

// The shape of a structured model answer: an object of required string properties, each
// with the description the model is given.
struct GenerationSchema {
    struct Property {
        QString name;
        QString description;
    };

    QString name;
    QList<Property> properties;

    // The JSON Schema of the object: every property a string, all required, no others;
    // properties keep their order, which is the order the model writes them in.
    OrderedJsonObject jsonSchema() const;
};

} // namespace marlox
