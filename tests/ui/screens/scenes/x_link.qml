import Norvane
import Norvane.Services

Scene {
    width: 1280
    height: 720
    signedIn: false
    onPrepare: Session.publish({
        appAction: States.AppAction.successLoginIID,
        principalId: "2vxsx-fae"
    })
}
