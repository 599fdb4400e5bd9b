import QtCore
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Norvane
import Norvane.Services

// The Activity screen: per day what became of the tasks and why they failed, then
// the recent tasks (newest first, filtered by outcome) and the CSV export. The table
// reads its rows a page at a time as it scrolls.
ColumnLayout {
    id: view

    property QtObject history: Activity.history
    property bool narrow: false
    readonly property alias table: table
    readonly property alias days: dayList

    // Column shares of the table width: received, kind, outcome, details.
    readonly property var columnShares: narrow ? [0.34, 0.0, 0.26, 0.4] : [0.2, 0.16, 0.16, 0.48]
    readonly property var filters: [
        {
            outcome: "",
            title: "All"
        },
        {
            outcome: "delivered",
            title: "Delivered"
        },
        {
            outcome: "rewarded",
            title: "Rewarded"
        },
        {
            outcome: "dropped",
            title: "Dropped"
        },
        {
            outcome: "abandoned",
            title: "Abandoned"
        },
        {
            outcome: "upload_failed",
            title: "Upload failed"
        },
        {
            outcome: "recording_failed",
            title: "Recording failed"
        },
        {
            outcome: "received",
            title: "In progress"
        }
    ]

    function outcomeTitle(outcome) {
        for (const filter of filters) {
            if (filter.outcome === outcome)
                return filter.title;
        }
        return outcome;
    }

    function outcomeColor(outcome) {
        if (outcome === "rewarded" || outcome === "delivered")
            return AppColors.positiveGreen;
        if (outcome === "received")
            return AppColors.accentYellow;
        return AppColors.negativeOrange;
    }

    function details(reason, reward, address) {
        if (reason !== "")
            return reason;
        if (reward)
            return "+" + reward + " points";
        return address;
    }

    spacing: 16

    Component.onCompleted: if (history) history.reload()

    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        StyledText {
            Layout.fillWidth: true
            text: "What became of each task this node received"
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGrey)
        }

        DefaultButton {
            objectName: "exportButton"
            Layout.preferredWidth: 140
            implicitHeight: 40
            text: view.history && view.history.exporting ? "Exporting…" : "Export CSV"
            fontSize: 14
            textColor: "black"
            backgroundColor: AppColors.accentYellow
            borderColor: AppColors.accentYellow
            onTap: if (view.history && !view.history.exporting) saveDialog.open()
        }
    }

    StyledText {
        objectName: "exportMessage"
        Layout.fillWidth: true
        visible: text !== ""
        text: view.history ? view.history.exportMessage : ""
        elide: Text.ElideMiddle
        // Where the file went, or why it could not be written, also as a notice.
        onTextChanged: () => {
            if (view.history && view.history.exportMessage !== "")
                DefaultSnackBar.showToastMsg(view, view.history.exportMessage);
        }
        textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGrey)
    }

    ListView {
        id: dayList

        objectName: "days"
        Layout.fillWidth: true
        Layout.preferredHeight: 168
        visible: count > 0
        orientation: ListView.Horizontal
        spacing: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: view.history ? view.history.days : []

        delegate: DayCard {
            required property var modelData

            height: ListView.view.height
            width: 240
            counts: modelData
        }
    }

    Flow {
        objectName: "filters"
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            model: view.filters

            Rectangle {
                id: chip

                required property var modelData
                readonly property bool selected: view.history && view.history.outcomeFilter === modelData.outcome

                objectName: "filter_" + (modelData.outcome === "" ? "all" : modelData.outcome)
                width: chipText.implicitWidth + 24
                height: 32
                radius: 16
                color: selected ? AppColors.accentYellow : AppColors.cardGrey

                StyledText {
                    id: chipText

                    anchors.centerIn: parent
                    text: chip.modelData.title
                    textStyle: TextStyles.urbanistSemiBold(13, chip.selected ? "black" : "white")
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (view.history) view.history.outcomeFilter = chip.modelData.outcome
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 240
        color: AppColors.cardGrey
        radius: 24

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            ActivityRow {
                objectName: "header"
                Layout.fillWidth: true
                cells: ["Received", "Kind", "Outcome", "Details"]
                shares: view.columnShares
                textStyle: TextStyles.urbanistSemiBold(14, AppColors.accentYellow)
                outcomeStyle: textStyle
            }

            ListView {
                id: table

                objectName: "table"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 12
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 400
                model: view.history
                ScrollBar.vertical: ScrollBar {}

                delegate: ActivityRow {
                    required property string receivedAt
                    required property string kind
                    required property string outcome
                    required property string reason
                    required property var reward
                    required property string address
                    required property string mintPending

                    width: ListView.view.width
                    cells: [receivedAt, Formats.taskKind(kind), mintPending !== "" ? "Minting pending, next try " + mintPending : view.outcomeTitle(outcome), view.details(reason, reward, address)]
                    tips: ["", kind, "", ""]
                    shares: view.columnShares
                    textStyle: TextStyles.urbanistRegular(14)
                    outcomeStyle: TextStyles.urbanistSemiBold(14, view.outcomeColor(outcome))
                }

                StyledText {
                    objectName: "emptyText"
                    anchors.centerIn: parent
                    visible: table.count === 0 && !(view.history && view.history.loading)
                    text: "No tasks yet"
                    textStyle: TextStyles.urbanistRegular(14, AppColors.mutedGrey)
                }
            }
        }
    }

    FileDialog {
        id: saveDialog

        objectName: "saveDialog"
        title: "Export activity"
        fileMode: FileDialog.SaveFile
        acceptLabel: "Save"
        nameFilters: ["CSV files (*.csv)"]
        currentFolder: StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
        onAccepted: view.history.exportCsv(selectedFile)
    }
}
