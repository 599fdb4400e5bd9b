import QtQuick
import QtTest
import Norvane

Item {
    id: root

    width: 800
    height: 600

    Component {
        id: buttonComponent

        DefaultButton {
            width: 300
            height: 52
            text: "Start"
            fontSize: 20
            textColor: "black"
            backgroundColor: AppColors.accentYellow
            borderColor: "white"
        }
    }

    Component {
        id: switchComponent

        SettingSwitch {}
    }

    Component {
        id: menuItemComponent

        DefaultMenuItem {
            width: 300
            title: "Dashboard"
            icon: "assets/icons/ic_norvane.svg"
        }
    }

    Component {
        id: pointsComponent

        NorvanePoints {
            width: 300
            value: 0
            fontSize: 18
            textColor: "white"
            iconSize: 24
        }
    }

    Component {
        id: imageComponent

        DefaultImage {
            width: 40
            height: 40
        }
    }

    Component {
        id: rowTextComponent

        RowText {
            label: "Network Quality: "
            value: "12.35Mbps"
        }
    }

    Component {
        id: twitterStatusComponent

        TwitterStatus {
            width: 400
        }
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function test_button_taps_anywhere_and_keeps_its_look() {
            const button = createTemporaryObject(buttonComponent, root);
            const taps = createTemporaryObject(signalSpyComponent, root, {
                target: button,
                signalName: "tap"
            });
            compare(button.radius, 26);
            compare(button.border.width, 1);
            mouseClick(button, 5, 26);
            mouseClick(button, 290, 40);
            compare(taps.count, 2);
        }

        function test_setting_switch_tells_its_states_apart_beyond_shade() {
            const control = createTemporaryObject(switchComponent, root);
            const thumb = findChild(control, "thumb");
            const mark = findChild(control, "checkMark");
            compare(control.text, "Off");
            verify(!mark.visible);
            const offX = thumb.x;
            mouseClick(control);
            verify(control.checked);
            compare(control.text, "On");
            verify(mark.visible);
            // The thumb moves to the right, and the track is the brighter of the two.
            tryVerify(() => thumb.x > offX + 20);
            verify(control.indicator.color.hslLightness > AppColors.tileGrey.hslLightness);
        }

        function test_menu_item_colours_follow_selection() {
            const active = createTemporaryObject(menuItemComponent, root, {
                isActive: true
            });
            const inactive = createTemporaryObject(menuItemComponent, root, {
                isActive: false,
                y: 60
            });
            compare(findChild(active, "menuTitle").color, AppColors.accentYellow);
            compare(active.tint, AppColors.accentYellow);
            compare(findChild(inactive, "menuTitle").color, Qt.color("white"));

            // The icon tile is part of the row's tap area.
            const taps = createTemporaryObject(signalSpyComponent, root, {
                target: inactive,
                signalName: "tap"
            });
            mouseClick(inactive, 20, 20);
            mouseClick(inactive, 290, 20);
            compare(taps.count, 2);
        }

        function test_points_amount_and_caption() {
            const points = createTemporaryObject(pointsComponent, root, {
                value: 1234.5
            });
            const amount = findChild(points, "amount");
            compare(amount.text, "1,234.50");
            points.value = 0.1234;
            compare(amount.text, "0.123");
            points.value = -1;
            compare(amount.text, "0");
            points.value = NaN;
            compare(amount.text, "0");

            // Without a caption the icon-and-amount row starts at the top.
            compare(points.hasTitle, false);
            verify(amount.mapToItem(points, 0, 0).y < 12);
            const captioned = createTemporaryObject(pointsComponent, root, {
                title: "Total Balance",
                value: 2,
                y: 100
            });
            waitForRendering(captioned);
            const captionedAmount = findChild(captioned, "amount");
            compare(captionedAmount.text, "2.00");
            // The caption (14 high at 1.2) and the gap of 16 come first.
            verify(captionedAmount.mapToItem(captioned, 0, 0).y >= 16 + 16);
        }

        function test_vector_picture_tinted_source_in() {
            const plain = createTemporaryObject(imageComponent, root, {
                path: "assets/icons/ic_xverified.svg"
            });
            const tinted = createTemporaryObject(imageComponent, root, {
                path: "assets/icons/ic_xverified.svg",
                color: "#ff0000",
                x: 50
            });
            verify(plain.vector);
            verify(plain.loaded);
            verify(!plain.tinted);
            verify(tinted.tinted);
            waitForRendering(tinted);
            const plainImage = grabImage(plain);
            const tintedImage = grabImage(tinted);
            // Inside the rosette: its own blue untinted, the tint when tinted.
            verify(plainImage.blue(10, 20) > 200 && plainImage.red(10, 20) < 100);
            compare(tintedImage.pixel(10, 20), Qt.color("#ff0000"));
            // Outside the shape stays clear (the window's white shows through).
            compare(tintedImage.pixel(0, 0), plainImage.pixel(0, 0));
        }

        function test_raster_picture() {
            const logo = createTemporaryObject(imageComponent, root, {
                path: "assets/images/logo_norvane.png",
                width: 195,
                height: 21
            });
            verify(!logo.vector);
            verify(logo.loaded);
        }

        function test_row_text_cuts_its_value() {
            const row = createTemporaryObject(rowTextComponent, root);
            const value = findChild(row, "value");
            verify(!value.truncated);
            row.width = row.implicitWidth - 30;
            verify(value.truncated);
        }

        function test_twitter_status_badge() {
            const status = createTemporaryObject(twitterStatusComponent, root);
            waitForRendering(status);
            let badge = null;
            for (let i = 0; i < status.children.length; ++i) {
                if (status.children[i].text === "Connected")
                    badge = status.children[i];
            }
            verify(badge !== null);
            compare(badge.color, AppColors.positiveGreen);
            compare(badge.height, 26);
            // At the right end of the row.
            compare(badge.x + badge.width, status.width);
        }
    }

    Component {
        id: signalSpyComponent

        SignalSpy {}
    }
}
