import QtQuick
import Norvane

// The desktop dashboard bound to the node controller's state.
DashboardView {
    id: page

    homeState: NodeState {}
}
