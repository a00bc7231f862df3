#include "notifications/notificationwidget.h"

#include "core/formato.h"
#include "notifications/notificationtarget.h"
#include "platform/prompts.h"
#include "platform/utils.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const int kAncho = 300;
const int kAltoVacio = 165;
const int kAltoBase = 80;
const int kAltoPorTarjeta = 90;
const int kAltoMaximo = 450;

const auto kEstiloPanel = uR"(QWidget { background-color: white; border: 1px solid #e0e0e0; border-radius: 10px; }
QScrollArea { border: none; background-color: transparent; }
QScrollBar:vertical { border: none; background: #f0f0f0; width: 8px; border-radius: 4px; }
QScrollBar::handle:vertical { background: #c0c0c0; border-radius: 4px; }
QScrollBar::handle:vertical:hover { background: #a0a0a0; }
QPushButton { border: none; padding: 6px 12px; border-radius: 4px; color: #2c3e50; background: transparent; }
QPushButton:hover { background-color: #f0f0f0; })"_s;

const auto kEstiloTarjeta =
    uR"(QWidget { background-color: white; border-radius: 8px; padding: 5px; border: 1px solid #e0e0e0; }
QWidget:hover { background-color: #f8f9fa; border: 1px solid #d0d0d0; })"_s;

/// One notification's card. A press anywhere on it counts as a click: its labels do not take mouse
/// presses, so theirs reach the card too.
class NotificationCard : public QWidget
{
public:
    explicit NotificationCard(std::function<void()> onPress) : mOnPress(std::move(onPress))
    {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(kEstiloTarjeta);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        // The handler rebuilds the list, which retires this very card: it is deleted only later,
        // from the event loop, so returning here is safe.
        mOnPress();
    }

private:
    std::function<void()> mOnPress;
};

QLabel* etiqueta(const QString& texto, const QString& estilo)
{
    auto* label = new QLabel(texto);
    label->setStyleSheet(estilo);
    return label;
}

QLabel* icono(const QString& tipo)
{
    const bool aviso = tipo == u"warning"_s;
    auto* label = etiqueta({}, aviso ? u"background-color: #fff3cd; border-radius: 5px; padding: 5px;"_s
                                     : u"background-color: #cfe2ff; border-radius: 5px; padding: 5px;"_s);
    const QString archivo = aviso ? u"assets/resources/warning.png"_s : u"assets/resources/info.png"_s;
    label->setPixmap(QIcon(executable_dir_path(archivo)).pixmap(20, 20));
    return label;
}

} // namespace

QPoint notification_panel_position(const QPoint& buttonBottomLeft, int buttonWidth, const QSize& panel,
                                   const QRect& available)
{
    int x = buttonBottomLeft.x() - panel.width() + buttonWidth;
    if (x + panel.width() > available.right())
        x = available.right() - panel.width();
    if (x < available.left())
        x = available.left();
    int y = buttonBottomLeft.y();
    if (y + panel.height() > available.bottom())
        y = available.bottom() - panel.height();
    if (y < available.top())
        y = available.top();
    return {x, y};
}

NotificationWidget::NotificationWidget(NotificationManager& notification_manager,
                                       std::unique_ptr<NotificationTarget> mainwindow)
    : mManager(notification_manager), mMainwindow(std::move(mainwindow))
{
    setFixedWidth(kAncho);
    setup_ui();
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
}

NotificationWidget::~NotificationWidget() = default;

void NotificationWidget::setup_ui()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kEstiloPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* cabecera = new QHBoxLayout;
    auto* titulo = etiqueta(u"Notificaciones"_s, u"font-weight: bold; font-size: 14px; color: #2c3e50;"_s);
    titulo->setAlignment(Qt::AlignCenter);
    cabecera->addWidget(titulo);
    auto* limpiar = new QPushButton(u"Limpiar todo"_s);
    limpiar->setObjectName(u"limpiar_todo"_s);
    limpiar->setStyleSheet(u"color: #e74c3c;"_s);
    connect(limpiar, &QPushButton::clicked, this, &NotificationWidget::clear_notifications);
    cabecera->addWidget(limpiar);
    auto* cerrar = new QPushButton;
    cerrar->setObjectName(u"cerrar"_s);
    cerrar->setIcon(QIcon(executable_dir_path(u"assets/icon/close.svg"_s)));
    cerrar->setFixedSize(30, 30);
    connect(cerrar, &QPushButton::clicked, this, &QWidget::hide);
    cabecera->addWidget(cerrar);
    layout->addLayout(cabecera);

    auto* separador = new QFrame;
    separador->setFrameShape(QFrame::HLine);
    separador->setStyleSheet(u"background-color: #e0e0e0;"_s);
    layout->addWidget(separador);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The cards keep to the top through the stretch under their list, not through the list's
    // alignment: an aligned layout gives each card the height of one line of text, and a card
    // whose title or message wraps was cut.
    auto* columna = new QWidget;
    auto* columnaLayout = new QVBoxLayout(columna);
    columnaLayout->setContentsMargins(0, 0, 0, 0);
    columnaLayout->setSpacing(0);
    mLista = new QWidget;
    mNotificationsLayout = new QVBoxLayout(mLista);
    mNotificationsLayout->setContentsMargins(0, 0, 0, 0);
    mNotificationsLayout->setSpacing(8);
    columnaLayout->addWidget(mLista);
    columnaLayout->addStretch(1);
    scroll->setWidget(columna);
    layout->addWidget(scroll);
}

void NotificationWidget::vaciar_lista()
{
    // A rebuild can run inside the mouse press of a card that it removes, so the widgets leave the
    // list and the screen at once but are deleted only from the event loop. They keep their parent
    // until then, so none outlives the panel.
    for (int i = mNotificationsLayout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = mNotificationsLayout->takeAt(i);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void NotificationWidget::show_notifications()
{
    vaciar_lista();
    const auto records = mManager.get_all_notifications();
    if (records.isEmpty()) {
        auto* vacio = new QLabel(u"No hay notificaciones"_s);
        vacio->setAlignment(Qt::AlignCenter);
        mNotificationsLayout->addWidget(vacio);
        setFixedHeight(kAltoVacio);
    } else {
        for (const auto& record : records)
            add_notification_item(record);
        // Each card takes the room of its texts, at least its share of 90: the panel grows with
        // them up to its highest, from where the rest are reached by scrolling.
        const int porCantidad = kAltoBase + kAltoPorTarjeta * static_cast<int>(records.size());
        setFixedHeight(std::min(std::max(porCantidad, kAltoBase + altura_de_la_lista()), kAltoMaximo));
    }
    mManager.mark_all_as_read();
}

int NotificationWidget::altura_de_la_lista() const
{
    // The cards' texts are measured in the fonts and paddings of their style sheets.
    ensurePolished();
    const QMargins margenes = layout()->contentsMargins();
    return mLista->heightForWidth(kAncho - margenes.left() - margenes.right());
}

void NotificationWidget::add_notification_item(const NotificationManager::Ptr& record)
{
    auto* card = new NotificationCard([this, record] { handle_notification_click(record); });
    auto* fila = new QHBoxLayout(card);
    fila->setContentsMargins(8, 8, 8, 8);
    fila->setSpacing(5);
    fila->addWidget(icono(record->type));

    auto* contenido = new QVBoxLayout;
    contenido->setSpacing(2);
    auto* cabecera = new QHBoxLayout;
    auto* titulo = etiqueta(record->title, u"font-weight: bold; color: #2c3e50; font-size: 13px;"_s);
    titulo->setAlignment(Qt::AlignCenter);
    // A long title wraps; the time is never cut.
    titulo->setWordWrap(true);
    cabecera->addWidget(titulo, 1);
    auto* hora = etiqueta(formato::fechaHora(record->timestamp), u"color: #95a5a6; font-size: 11px;"_s);
    hora->setObjectName(u"horaNotificacion"_s);
    hora->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    cabecera->addWidget(hora, 0, Qt::AlignRight);
    contenido->addLayout(cabecera);
    auto* mensaje = etiqueta(record->message, u"color: #34495e; font-size: 12px; margin-top: 4px;"_s);
    mensaje->setWordWrap(true);
    contenido->addWidget(mensaje);
    fila->addLayout(contenido, 1);

    mNotificationsLayout->addWidget(card);
}

void NotificationWidget::handle_notification_click(const NotificationManager::Ptr& record)
{
    hide();
    mManager.mark_as_read(record);
    show_notifications();
    if (record && record->filter)
        navegar(*record->filter);
}

void NotificationWidget::navegar(const QString& filtro)
{
    if (!mMainwindow)
        return;
    // This runs inside a mouse press: nothing may escape into the event loop.
    try {
        if (filtro == u"stock_bajo"_s || filtro == u"sin_stock"_s || filtro == u"productos_vencidos"_s) {
            mMainwindow->set_current_page(2);
            mMainwindow->filter_producto(filtro);
            mMainwindow->connect_scroll_event(u"Productos"_s);
        } else if (filtro == u"pagos_pendientes"_s) {
            mMainwindow->set_current_page(4);
            mMainwindow->filter_pagos();
            mMainwindow->connect_scroll_event(u"Clientes"_s);
        } else if (filtro == u"facturas_pendientes"_s) {
            mMainwindow->set_current_page(1);
            mMainwindow->filter_facturas_pendientes();
            mMainwindow->connect_scroll_event(u"Ventas"_s);
        }
    } catch (const std::exception& e) {
        prompts::warning(nullptr, u"Error"_s, u"Error inesperado: "_s + QString::fromUtf8(e.what()));
    }
}

void NotificationWidget::clear_notifications()
{
    mManager.clear_all();
    show_notifications();
}

void NotificationWidget::focusOutEvent(QFocusEvent* event)
{
    hide();
    QWidget::focusOutEvent(event);
}
