pragma Singleton
import QtQuick

// The activity recorder as the screens see it: only its notice.
QtObject {
    property string notice: ""
}
