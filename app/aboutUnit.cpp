#include "app/aboutUnit.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>

#include "platform/windowkeys.h"

namespace stelk {

namespace {

constexpr int clientWidth = 433;
constexpr int clientHeight = 304;
constexpr int circleSize = 97;
constexpr int iconSize = 64;
constexpr int fadeMs = 10000;

class TcircleWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::red));
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }
};

// The program's icon: three bars of a column chart under a trend line.
QPixmap programIcon() {
    QPixmap pm(iconSize, iconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2, 2, iconSize - 4, iconSize - 4), 10, 10);
    p.setBrush(QColor(40, 80, 160));
    const int heights[] = {18, 34, 26};
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(12 + i * 15, 52 - heights[i], 11, heights[i]));
    p.setPen(QPen(QColor(200, 40, 40), 3));
    p.drawLine(QPointF(10, 40), QPointF(54, 14));
    return pm;
}

}  // namespace

TaboutForm::TaboutForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("aboutForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("About");
    setFixedSize(clientWidth, clientHeight);

    HTMLText = new QLabel(this);
    HTMLText->setObjectName("HTMLText");
    HTMLText->setTextFormat(Qt::RichText);
    HTMLText->setWordWrap(true);
    HTMLText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HTMLText->setOpenExternalLinks(true);
    HTMLText->setAutoFillBackground(false);
    HTMLText->setFrameShape(QFrame::NoFrame);
    HTMLText->setGeometry(12, 12, clientWidth - 24, clientHeight - 60);
    // The text keeps clear of the circle in the top right corner.
    HTMLText->setContentsMargins(0, 0, circleSize + 12, 0);

    Circle1 = new TcircleWidget(HTMLText);
    Circle1->setObjectName("Circle1");
    Circle1->setGeometry(HTMLText->width() - circleSize, 0, circleSize, circleSize);
    auto* opacity = new QGraphicsOpacityEffect(Circle1);
    opacity->setOpacity(0.0);
    Circle1->setGraphicsEffect(opacity);

    Image1 = new QLabel(Circle1);
    Image1->setObjectName("Image1");
    Image1->setPixmap(programIcon());
    const int inset = (circleSize - iconSize) / 2;
    Image1->setGeometry(inset, inset, iconSize, iconSize);

    FloatAnimation1 = new QPropertyAnimation(opacity, "opacity", this);
    FloatAnimation1->setObjectName("FloatAnimation1");
    FloatAnimation1->setStartValue(0.0);
    FloatAnimation1->setEndValue(1.0);
    FloatAnimation1->setDuration(fadeMs);

    closeButton = new QPushButton("Close", this);
    closeButton->setObjectName("closeButton");
    closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    closeButton->setGeometry(clientWidth - 112, clientHeight - 40, 100, 28);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    closeButton->setDefault(true);
    setbuttonrow({closeButton});
    makedialoglike(this);
}

QString TaboutForm::aboutText() {
    QString title = "Stelk";
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty()) title += " " + version;
    const QString cited = version.isEmpty() ? QString("Stelk") : QString("Stelk, version %1").arg(version);
    return QString("<p><span style=\"font-size:18pt; font-weight:bold\">%1</span></p>"
                   "<p>A statistics program for palaeontology and the earth and life sciences.</p>"
                   "<p>Written by the Stelk developers.<br>"
                   "Built with Qt %2.</p>"
                   "<p><i>If you publish results obtained with this program, please cite it as: %3.</i></p>")
        .arg(title.toHtmlEscaped(), QString::fromLatin1(qVersion()), cited.toHtmlEscaped());
}

void TaboutForm::execute() {
    HTMLText->setText(aboutText());
    FloatAnimation1->stop();
    FloatAnimation1->start();
    show();
}

}  // namespace stelk
