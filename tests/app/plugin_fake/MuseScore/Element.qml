// The element kinds a plugin asks `newElement` for, as the notation program's plugin interface names them.
import QtQml 2.15

QtObject {
    enum Type {
        TIMESIG = 1,
        TEMPO_TEXT = 2,
        STAFF_TEXT = 3,
        GRADUAL_TEMPO_CHANGE = 4
    }
}
