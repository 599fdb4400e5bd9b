pragma Singleton
import QtQuick

QtObject {
    property bool visible: false
}
