#pragma once

// One observable field of a model QObject: a getter, and a setter that stores the value
// and emits `<name>Changed()` only when the value differs. The signal itself is declared
// in the class's Q_SIGNALS section, where moc can see it. Types with commas need an alias.
#define MARLOX_OBSERVABLE(Type, name, setter)                                                  \
public:                                                                                        \
    const Type &name() const { return m_##name; }                                              \
    void setter(const Type &value)                                                             \
    {                                                                                          \
        if (m_##name == value)                                                                 \
            return;                                                                            \
        m_##name = value;                                                                      \
        Q_EMIT name##Changed();                                                                \
    }                                                                                          \
                                                                                               \
private:                                                                                       \
    Type m_##name

// The same for values without an equality (results, plans, tab states): every write
// notifies.
#define MARLOX_OBSERVABLE_ALWAYS(Type, name, setter)                                           \
public:                                                                                        \
    const Type &name() const { return m_##name; }                                              \
    void setter(const Type &value)                                                             \
    {                                                                                          \
        m_##name = value;                                                                      \
        Q_EMIT name##Changed();                                                                \
    }                                                                                          \
                                                                                               \
private:                                                                                       \
    Type m_##name

// An observable field that a collaborator of the model holds: the model's getter and
// setter reach the collaborator's (`target` and `targetSetter`), and the model re-emits
// the collaborator's change signal as its own `<name>Changed()` (connected where the
// collaborator is made).
#define MARLOX_FORWARDED_OBSERVABLE(Type, name, setter, target, targetSetter)                  \
public:                                                                                        \
    const Type &name() const { return target(); }                                              \
    void setter(const Type &value) { targetSetter(value); }                                    \
                                                                                               \
private:                                                                                       \
    static_assert(true)
