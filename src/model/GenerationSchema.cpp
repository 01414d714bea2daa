/*
 * Turns a list of described properties into a JSON Schema object, filling the property map and the
 * required list in one pass so that both name the same properties. The schema's own name is not
 * written into it.
 */
#include "model/GenerationSchema.h"

#include <QJsonArray>

namespace marlox {

OrderedJsonObject GenerationSchema::jsonSchema() const
{
    OrderedJsonObject fields;
    QJsonArray required;
    for (const Property &property : properties) {
        fields.insert(property.name, OrderedJsonObject()
                                         .insert(QStringLiteral("type"), QStringLiteral("string"))
                                         .insert(QStringLiteral("description"), property.description));
        required.append(property.name);
    }
    return OrderedJsonObject()
        .insert(QStringLiteral("type"), QStringLiteral("object"))
        .insert(QStringLiteral("properties"), fields)
        .insert(QStringLiteral("required"), required)
        .insert(QStringLiteral("additionalProperties"), false);
}

} // namespace marlox
